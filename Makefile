# Everyday verbs over the CMake presets. Every target installs the Debian
# packages it needs when they are missing (as root; otherwise it names the
# one command to run), and configures build/ when it needs it, whatever
# state build/ is in (scripts/configure). `make help` lists the targets.

JOBS ?= $(shell nproc)
# Where `make install` puts the plugin and the tools; DESTDIR is honoured.
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 600
SMOKE_SECONDS ?= 30

# What the demo runs, and nothing else.
DEMO_TARGETS = tessaly tessaly-host tessaly-sim
# What the real compositor's guest runs.
GUEST_TARGETS = tessaly tessaly-host tessaly-pick tessaly-filter

.PHONY: all help build install uninstall test package bench compare-fzf compare-pick floor-ratios demo real-compositor sanitize fuzz fuzz-smoke audit clean \
	dist distribution-build arch-package distro-matrix

all: build

help:
	@echo 'Using Tessaly:'
	@echo '  make                 build the plugin, the tools and the tests into build/'
	@echo '  make demo            the plugin at work against a simulated compositor'
	@echo '  make install         install the plugin and the tools under PREFIX'
	@echo '                       (now $(PREFIX); DESTDIR is honoured)'
	@echo '  make uninstall       remove what make install installed under PREFIX'
	@echo '  make package         build/tessaly_<version>_amd64.deb'
	@echo 'Developing it (docs/DEVELOPING.md):'
	@echo '  make test            the whole test suite'
	@echo '  make sanitize        the suite under ASan+UBSan and TSan (Clang)'
	@echo '  make fuzz-smoke      every fuzzer for $(SMOKE_SECONDS) s; make fuzz for $(FUZZ_SECONDS) s'
	@echo '  make bench           the benchmarks (BENCH_ARGS=...)'
	@echo '  make compare-fzf     tessaly-filter against fzf; make compare-pick the picker'
	@echo '  make floor-ratios    the search against its exchange and the floor'
	@echo '  make real-compositor the plugin against Hyprland in a virtual machine'
	@echo '  make dist            build/tessaly-<version>.tar.gz'
	@echo '  make distribution-build  the tarball built as Debian builds it, reproducibly'
	@echo '  make arch-package    the Arch Linux recipe on the tarball'
	@echo '  make distro-matrix   the suite in Debian 12, 13 and unstable roots'
	@echo '  make audit           the built plugin'"'"'s exports, links and hardening'
	@echo '  make clean           remove every build folder'

# build/ is configured by the default preset, with the tests: a build/ that
# `make demo` configured without them is configured again with them.
build:
	@scripts/install-deps test
	@scripts/configure tests
	cmake --build build -j $(JOBS)

# What an install installs, and nothing else; a build/ configured with the
# tests stays so. The install manifest CMake writes is removed again: under
# sudo it would be root's, and the package test writes its own.
install:
	@scripts/install-deps build
	@scripts/configure any
	cmake --build build -j $(JOBS) --target shipped
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip
	@rm -f build/install_manifest.txt

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall "$(PREFIX)"

test:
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

# dist/arch/PKGBUILD run by makepkg on the tarball, in the Debian unstable root
# (simdjson 4, as Arch has); ARCH_CHECK=1 runs its tests.
arch-package:
	@scripts/install-deps distro-matrix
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

# Reuses build/ when it builds; otherwise configures it, without the tests
# when their packages are not installed: the demo needs them neither built
# nor installed.
demo:
	@scripts/install-deps demo
	@scripts/configure any
	cmake --build build -j $(JOBS) --target $(DEMO_TARGETS)
	scripts/demo

# Today's Hyprland in a virtual machine, against the plugin and tools built in
# the Debian unstable root, the guest's own distribution (see README).
real-compositor:
	@scripts/install-deps real-compositor
	JOBS=$(JOBS) scripts/distro-root unstable scripts/distro.d/build unstable $(GUEST_TARGETS)
	scripts/real-compositor build-distro/unstable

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
