# The two commands: `make run` builds and starts the viewer, `make test` builds
# and runs the whole test suite (plain, then under AddressSanitizer and
# UndefinedBehaviorSanitizer). Both install missing Debian packages first.
JOBS ?= $(shell nproc)

.PHONY: run test setup-run setup-test build build-asan

run: setup-run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target tessaly
	./build/viewer/tessaly

test: setup-test build build-asan
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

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
