# make        installs what is missing and builds
# make run    ... and starts zoblet-dio on the simulated card
# make test   ... and runs every test headless
# make perf   ... and runs every benchmark under perf/ headless
# make sanitize  builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into
#                their own folder and runs them; any report fails the run
# make package ... and builds the Debian package zoblet-dio_<version>_<arch>.deb in the build folder
# make fuzz   ... and runs each fuzz target of tests/fuzz for FUZZ_SECONDS (60 unless told), keeping
#               what it finds in the build folder, where the next run starts from
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test perf sanitize package fuzz clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/zoblet-dio

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# -k: every benchmark runs and shows its rows; one that cannot run fails the whole at the end.
perf: build
	cmake --build $(BUILD_DIR) --target run-benchmarks -- -k

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
	    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS)

package: build
	cmake --build $(BUILD_DIR) --target package

fuzz: build
	for target in $(notdir $(wildcard tests/fuzz/corpus/*)); do \
	    tests/fuzz/run-fuzzer $(BUILD_DIR)/tests/fuzz $$target --keep -max_total_time=$(FUZZ_SECONDS) || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
