# make        installs what is missing and builds
# make run    ... and starts zoblet-dio on the simulated card
# make test   ... and runs every test headless
# make perf   ... and runs every benchmark under perf/ headless
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test perf clean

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

perf: build
	cmake --build $(BUILD_DIR) --target run-benchmarks

clean:
	rm -rf $(BUILD_DIR)
