# make test       install missing packages, build, run every test
# make sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer (the browser tests last,
#                 two at a time, so that the rest's load does not slow them past their waits)
# make fuzz       build the libFuzzer targets and run each for FUZZ_SECONDS
# make bench      build and run the benchmarks (BENCH_LARGE=1: with a 100,000-page n-up)
# make bench-ui   the sheet preview in the window: from a click to the new sheet drawn, at 1,000 and 100,000 pages
# make demo       run the host program with the plug-in on a generated document
# make ui         work in the window: kvhost --ui on a generated sample document (UI_PORT=N for a fixed port)
# make params-doc write docs/parameters.md again from the command definitions
# make screenshots run the browser tests, writing their screenshots into docs/screenshots
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
BUILD ?= build
# ccache (when installed) shares compiled objects between clones in other folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps test build sanitize fuzz bench bench-ui demo ui params-doc screenshots clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# A failure's own lines are printed again at the end, where CI's kept tail has them.
test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure || { scripts/ctest-failures.sh $(BUILD); exit 1; }

sanitize: deps
	cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_SANITIZE=ON
	cmake --build build-san -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-san -j $(JOBS) -LE browser --output-on-failure || { scripts/ctest-failures.sh build-san; exit 1; }
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-san -j 2 -L browser --output-on-failure || { scripts/ctest-failures.sh build-san; exit 1; }

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	scripts/run-benchmarks.sh $(BUILD)

bench-ui: build
	KV_BUILD_DIR=$(abspath $(BUILD)) node bench/bench_preview_ui.mjs

demo: build
	scripts/demo.sh $(BUILD)

ui: build
	scripts/ui.sh $(BUILD) $(if $(UI_PORT),--ui-port $(UI_PORT))

params-doc: build
	$(BUILD)/docs/kvparamdoc . docs/parameters.md

screenshots: build
	cd tests/browser && for t in security dialogs modal creep marks alert choosers sheet-preview sheet-preview-dialogs units windows split-merge; do \
	  KV_BUILD_DIR=$(abspath $(BUILD)) KV_SCREENSHOTS=$(abspath docs/screenshots) node --test $$t.test.mjs || exit 1; done

clean:
	rm -rf build build-san build-fuzz
