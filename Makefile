# Everyday verbs over the CMake presets. `make test` and `make demo` are the
# only commands a fresh machine needs: both install what is missing first.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SMOKE_SECONDS ?= 30

.PHONY: all build deps test bench compare-fzf demo sanitize fuzz fuzz-smoke audit clean

all: build

deps:
	@scripts/install-deps

build:
	@test -f build/build.ninja || cmake --preset default
	cmake --build build -j $(JOBS)

test: deps build
	ctest --test-dir build --output-on-failure -j $(JOBS)

bench: build
	build/bin/tessaly-bench $(BENCH_ARGS)

compare-fzf: deps build
	bench/compare-fzf build/bin/tessaly-filter

demo: deps build
	scripts/demo

sanitize: deps
	scripts/sanitize

fuzz-smoke: deps
	scripts/fuzz $(SMOKE_SECONDS)

fuzz: deps
	scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-clang build-asan build-tsan build-fuzz

audit: build
	scripts/audit build/lib/libtessaly.so
