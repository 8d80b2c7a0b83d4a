# Front door. `make run` and `make test` are all a fresh machine needs; a plain `make` builds.
# Every tree is configured after the set-up, on every run (scripts/configure), so flags given
# again reach it and a failed configure does not stick. `make run` and `make build` need only the
# build set of packages and build only what the tree is configured for (at first the two
# programs); `make test` and the targets below it set up everything and turn the tests on, and a
# tree keeps them on from then.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory
.DEFAULT_GOAL := build
CONFIGURE = scripts/configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
WITH_TESTS = -DWAVECYCLE_TESTS=ON -DWAVECYCLE_BENCH=ON

.PHONY: run build programs configure test test-build test-configure asan tsan bench fuzz format \
  clean setup setup-build

setup-build:
	@scripts/setup build

setup:
	@scripts/setup test

configure: setup-build
	@$(CONFIGURE) $(CMAKE_FLAGS)

build: configure
	@cmake --build build -j $(JOBS)

# The two programs alone, whatever else the tree is configured for.
programs: configure
	@cmake --build build -j $(JOBS) --target wavecycle wavecycle-report

run: programs
	@build/wavecycle

test-configure: setup
	@$(CONFIGURE) $(WITH_TESTS) $(CMAKE_FLAGS)

test-build: test-configure
	@cmake --build build -j $(JOBS)

test: test-build
	@ctest --test-dir build --output-on-failure -j $(JOBS)

asan: setup
	@scripts/configure build-asan -DCMAKE_BUILD_TYPE=Debug -DWAVECYCLE_SANITIZE=address \
	  -DWAVECYCLE_TESTS=ON $(CMAKE_FLAGS)
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

tsan: setup
	@scripts/configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVECYCLE_SANITIZE=thread \
	  -DWAVECYCLE_TESTS=ON $(CMAKE_FLAGS)
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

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
# `make uninstall` with the same DESTDIR, `make package` for a Debian package in build/.
PREFIX ?= /usr/local
.PHONY: install uninstall package screenshots

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall build/install_manifest.txt

# dpkg-shlibdeps and file come with the full set-up; the tree is configured as `make build` has it.
package: setup
	@$(CONFIGURE) $(CMAKE_FLAGS)
	@cmake --build build -j $(JOBS) --target package

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format-19 -i

clean:
	@rm -rf build build-asan build-tsan build-fuzz

# The README's screens, drawn off-screen by the program's own code at twice their size, and the
# report's sheet for the README's persons on 14/3/2025.
SHEET_STORE = REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"Day_0"="14/3/2025"\n"disp_0"="1"\n"Day_1"="26/7/1975"\n"disp_1"="1"\n"Day_2"="29/2/1980"\n"disp_2"="1"\n"Day_3"="15/6/2004"\n"disp_3"="0"\n
screenshots: test-build
	@build/tools/wavecycle_screens docs
	@store=$$(mktemp -d) && mkdir "$$store/wavecycle" && \
	  printf '$(SHEET_STORE)' > "$$store/wavecycle/registry.reg" && \
	  XDG_CONFIG_HOME="$$store" build/wavecycle-report --date 14/3/2025 --format png \
	    --width 1000 > docs/sheet.png; status=$$?; rm -rf "$$store"; exit $$status
