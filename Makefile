# The two commands: `make run` builds and starts the viewer, `make test` builds
# and runs the whole test suite (plain, then under AddressSanitizer and
# UndefinedBehaviorSanitizer), then a short libFuzzer run of the decoder
# (clang). Both install missing Debian packages first.
JOBS ?= $(shell nproc)

.PHONY: run test setup-run setup-test build build-asan build-fuzz

run: setup-run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target tessaly
	./build/viewer/tessaly

test: setup-test build build-asan build-fuzz
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	ctest --test-dir build-fuzz --output-on-failure

setup-run:
	./tools/setup.sh

setup-test:
	./tools/setup.sh test

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

build-fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTESSALY_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
