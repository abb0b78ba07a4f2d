#pragma once

// The bench's part in the remembered choices: the boards of the last run plugged in again, the
// recordings' folder given back to the recorder, and from then on every change kept.

class BenchWindow;
class RememberedChoices;

// `choices` must outlive `bench`.
void keepBenchChoices(BenchWindow &bench, RememberedChoices &choices);
