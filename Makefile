# Front door. `make run` and `make test` are all a fresh machine needs; a plain `make` builds.
# Every tree is configured after the set-up, on every run (scripts/configure), so flags given
# again reach it and a failed configure does not stick. `make run` and `make build` need only the
# build set of packages and build only what the tree is configured for (at first the two
# programs); `make test` and the targets below it set up everything and turn the tests on, and a
# tree keeps them on from then. Whatever writes a build folder runs as the owner of the tree
# (scripts/as-owner), so that `sudo make install` or `sudo make run` in a user's clone leaves
# the folder that user's.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory
.DEFAULT_GOAL := build
OWNER = scripts/as-owner
CONFIGURE = $(OWNER) scripts/configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
WITH_TESTS = -DWAVECYCLE_TESTS=ON -DWAVECYCLE_BENCH=ON

.PHONY: run build programs configure test test-build test-configure asan tsan bench fuzz format \
  clean setup setup-build setup-package

setup-build:
	@scripts/setup build

setup-package:
	@scripts/setup package

setup:
	@scripts/setup test

configure: setup-build
	@$(CONFIGURE) $(CMAKE_FLAGS)

build: configure
	@$(OWNER) cmake --build build -j $(JOBS)

# The two programs alone, whatever else the tree is configured for.
programs: configure
	@$(OWNER) cmake --build build -j $(JOBS) --target wavecycle wavecycle-report

run: programs
	@build/wavecycle

test-configure: setup
	@$(CONFIGURE) $(WITH_TESTS) $(CMAKE_FLAGS)

test-build: test-configure
	@$(OWNER) cmake --build build -j $(JOBS)

test: test-build
	@$(OWNER) ctest --test-dir build --output-on-failure -j $(JOBS)

asan: setup
	@$(OWNER) scripts/configure build-asan -DCMAKE_BUILD_TYPE=Debug -DWAVECYCLE_SANITIZE=address \
	  -DWAVECYCLE_TESTS=ON $(CMAKE_FLAGS)
	@$(OWNER) cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(OWNER) ctest --test-dir build-asan --output-on-failure -j $(JOBS)

tsan: setup
	@$(OWNER) scripts/configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVECYCLE_SANITIZE=thread \
	  -DWAVECYCLE_TESTS=ON $(CMAKE_FLAGS)
	@$(OWNER) cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(OWNER) ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

bench: test-build
	@for b in $$(find build/bench -type f -name 'bench_*' -perm -u+x | sort); do echo "== $$b"; $$b || exit 1; done
	@echo "== bench/whole_program.sh"; bench/whole_program.sh build/wavecycle

fuzz: setup
	@CC=clang CXX=clang++ scripts/configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWAVECYCLE_SANITIZE=address -DWAVECYCLE_FUZZ=ON -DWAVECYCLE_BENCH=OFF $(CMAKE_FLAGS)
	@cmake --build build-fuzz -j $(JOBS) --target wavecycle_fuzzers
	@[ -d build-fuzz/fuzzers ] || exit 0; for f in $$(find build-fuzz/fuzzers -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort); do \
	  name=$$(basename $$f); mkdir -p build-fuzz/corpus/$$name; \
	  seeds=; [ -d fuzz/corpus/$$name ] && seeds=fuzz/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus/$$name $$seeds >build-fuzz/$$name.log 2>&1 \
	    || { tail -n 60 build-fuzz/$$name.log; exit 1; }; tail -n 1 build-fuzz/$$name.log; \
	done

# Installing: `make install` (PREFIX defaults to /usr/local; DESTDIR stages the tree elsewhere),
# `make uninstall` with the same PREFIX and DESTDIR (it reads the list the install left there),
# `make package` for a Debian package in build/.
PREFIX ?= /usr/local
.PHONY: install uninstall package screenshots

install: build
	@DESTDIR="$(DESTDIR)" scripts/install build "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall "$(DESTDIR)$(PREFIX)/share/wavecycle/install-manifest"

# The build set and dpkg-shlibdeps; the tree is configured as `make build` has it.
package: setup-package
	@$(CONFIGURE) $(CMAKE_FLAGS)
	@$(OWNER) cmake --build build -j $(JOBS) --target package

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format-19 -i

clean:
	@rm -rf build build-asan build-tsan build-fuzz

# The README's screens, drawn off-screen by the program's own code at twice their size, and the
# report's sheet for the README's persons on 14/3/2025.
screenshots: test-build
	@$(OWNER) build/tools/wavecycle_screens docs
	@$(OWNER) tools/screens/draw_sheet.sh build/wavecycle-report docs/sheet.png
