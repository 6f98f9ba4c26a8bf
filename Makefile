# The commands: `make run` builds and starts the viewer, `make test` builds
# and runs the whole test suite (plain, then under AddressSanitizer and
# UndefinedBehaviorSanitizer), the decoder's tests under ThreadSanitizer,
# then a short libFuzzer run of the decoder (clang), and says how many tests
# it skipped for want of the shared corpus.
# `make package` builds a Debian package of the viewer in build/. Each
# installs missing Debian packages first, the ones it needs only. `make
# bench` times the decoder against libjpeg-turbo on the bench set (made on
# first use) and on corpus photos.
JOBS ?= $(shell nproc)
CORPUS ?= $(or $(TESSALY_CORPUS),../shared/corpus)
# Camera photos (one turned 180 degrees, one turned 90 with restart
# intervals) and progressive files from the corpus.
BENCH_PHOTOS = exif-samples/mobile/HMD_Nokia_8.3_5G.jpg metadata-extractor-images/Kodak_PIXPRO_SP360.jpg \
	metadata-extractor-images/HTC_One.jpg metadata-extractor-images/Apple_iPhone_5.jpg \
	metadata-extractor-images/Blackberry_Z10.jpg libjxl-testdata/flower/flower.png.im_q85_420_progr.jpg \
	generated/cjpeg/progressive_harvesters.jpg

.PHONY: run test package bench setup-run setup-test setup-package build build-asan build-tsan build-fuzz

run: setup-run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target tessaly
	./build/viewer/tessaly

# Each run writes its results to ctest-results.xml in its tree, for the
# count of tests skipped for want of the corpus.
CTEST = ctest --output-on-failure --no-tests=error --output-junit ctest-results.xml

test: setup-test build build-asan build-tsan build-fuzz
	$(CTEST) --test-dir build -j $(JOBS)
	$(CTEST) --test-dir build-asan -j $(JOBS)
	$(CTEST) --test-dir build-tsan -j $(JOBS)
	$(CTEST) --test-dir build-fuzz
	./tests/corpus_skips.sh build/ctest-results.xml build-asan/ctest-results.xml build-tsan/ctest-results.xml \
		build-fuzz/ctest-results.xml

package: setup-package
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target tessaly
	cd build && cpack

bench: setup-test build
	test -d build/bench-set || tools/bench/make_bench_set.sh $(CORPUS) build/bench-set
	./build/tools/bench/tessaly-bench -r 5 build/bench-set/*.jpg $(addprefix $(CORPUS)/,$(BENCH_PHOTOS))

setup-run:
	./tools/setup.sh

setup-test:
	./tools/setup.sh test

setup-package:
	./tools/setup.sh package

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

# The decoder's tests, the end-to-end decodes and the render tool over part
# of the corpus, under ThreadSanitizer: nothing else is built in this tree.
build-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_TSAN=ON
	cmake --build build-tsan -j $(JOBS)

build-fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTESSALY_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
