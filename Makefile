# Everyday verbs over the CMake presets. `make test` and `make demo` are the
# only commands a fresh machine needs: both install what is missing first,
# and only what they need.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SMOKE_SECONDS ?= 30

# What the demo runs, and nothing else.
DEMO_TARGETS = tessaly tessaly-host tessaly-sim
# What the real compositor's guest runs.
GUEST_TARGETS = tessaly tessaly-host tessaly-pick tessaly-filter

.PHONY: all build test package bench compare-fzf compare-pick floor-ratios demo real-compositor sanitize fuzz fuzz-smoke audit clean \
	dist distribution-build arch-package distro-matrix

all: build

# build/ is configured by the default preset. A build/ that `make demo`
# configured without the tests is configured again with them.
build:
	@if ! test -f build/build.ninja || grep -q '^BUILD_TESTING:BOOL=OFF' build/CMakeCache.txt; then \
	  cmake --preset default; fi
	cmake --build build -j $(JOBS)

test:
	@scripts/install-deps test
	@$(MAKE) --no-print-directory build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# build/tessaly_<version>_amd64.deb
package:
	@scripts/install-deps package
	@$(MAKE) --no-print-directory build
	cmake --build build --target package

# build/tessaly-<version>.tar.gz: every file git tracks at HEAD.
dist:
	@scripts/install-deps dist
	scripts/dist

# The tarball built with Debian's flags, every test run, and two builds from
# two places compared byte for byte.
distribution-build:
	@scripts/install-deps distribution-build
	scripts/distribution-build

# dist/arch/PKGBUILD run by makepkg on the tarball; ARCH_CHECK=1 runs its tests.
arch-package:
	@scripts/install-deps arch-package
	scripts/arch-package

# The whole suite built by Debian 12's, 13's and unstable's own compiler and
# simdjson, each in its own root; DISTS= picks some (bookworm trixie unstable).
distro-matrix:
	@scripts/install-deps distro-matrix
	JOBS=$(JOBS) scripts/distro-matrix $(DISTS)

bench:
	@scripts/install-deps bench
	@$(MAKE) --no-print-directory build
	build/bin/tessaly-bench $(BENCH_ARGS)

compare-fzf:
	@scripts/install-deps compare-fzf
	@$(MAKE) --no-print-directory build
	bench/compare-fzf build/bin/tessaly-filter

compare-pick:
	@scripts/install-deps compare-pick
	@$(MAKE) --no-print-directory build
	bench/compare-pick build/bin/tessaly-pick

floor-ratios:
	@scripts/install-deps floor-ratios
	@$(MAKE) --no-print-directory build
	bench/floor-ratios build/bin/tessaly-bench

# Reuses build/ when it is there; otherwise configures it without the tests,
# which the demo needs neither built nor installed.
demo:
	@scripts/install-deps demo
	@test -f build/build.ninja || cmake --preset default -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS) --target $(DEMO_TARGETS)
	scripts/demo

# Today's Hyprland in a virtual machine, against this build (see README).
real-compositor:
	@scripts/install-deps real-compositor
	@test -f build/build.ninja || cmake --preset default -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS) --target $(GUEST_TARGETS)
	scripts/real-compositor build

sanitize:
	@scripts/install-deps sanitize
	scripts/sanitize

fuzz-smoke:
	@scripts/install-deps fuzz-smoke
	scripts/fuzz $(SMOKE_SECONDS)

fuzz:
	@scripts/install-deps fuzz
	scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-clang build-asan build-tsan build-fuzz build-distro

audit: build
	scripts/audit build/lib/libtessaly.so
