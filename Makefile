# Vorlix: `make run` builds the two programs and starts on the bundled
# example, `make test` builds and runs every test, `make check` only the
# unit tests (about a minute after the build). They install what is
# missing. `make install` and `make package` install and package the
# programs.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
HEX        ?= examples/uart_m328p.hex
DIALECT    ?=
SECONDS    ?= 60
PREFIX     ?= /usr/local
DESTDIR    ?=
PKG_BUILD  ?= build-package

# Debian packages the build, the tests, the oracles, the install check
# and the package need. fonts-dejavu-core gives the listing view a font
# with fixed advances; the desktop program's package depends on it too.
# arduino, arduino-core-avr and arduino-builder build the real programs of
# tests/realprograms; libsimavr-dev its IO write recorder.
PACKAGES := cmake g++ make libgtest-dev qt6-base-dev fonts-dejavu-core \
            binutils-avr avra gcc-avr avr-libc simavr libsimavr-dev libelf-dev xvfb xauth x11-utils time python3 \
            desktop-file-utils man-db groff-base dpkg-dev file \
            arduino arduino-core-avr arduino-builder libxtst6

.PHONY: all deps configure build programs run test check check-mcu-table sanitize bench fuzz \
        install install-check package clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing \
	    || { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; }; \
	  else \
	    echo "Missing packages. Run:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

# CMake configures once; later builds re-run it only when a CMakeLists.txt
# (or a globbed folder) changed, which `cmake --build` checks itself.
$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/CMakeCache.txt

# Everything but the benchmarks: libraries, programs and tests.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the two programs (and the help documents beside them).
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target vorlix_programs

run: programs
	@if [ -n "$$DISPLAY" ] && [ -x $(BUILD)/bin/vorlix ]; then \
	  $(BUILD)/bin/vorlix $(DIALECT) $(HEX); \
	else \
	  echo "No display: printing the listing with vorlix-cli instead." >&2; \
	  $(BUILD)/bin/vorlix-cli $(DIALECT) $(HEX); \
	fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests (ctest label `unit`): the test programs and quick checks,
# without the suites that run real assemblers, firmware and the window.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The committed MCU table is what tools/mcu_table.py makes of the installed
# avr-libc (every MCU through the preprocessor: up to a minute).
check-mcu-table: deps
	@work=$$(mktemp -d); trap 'rm -rf "$$work"' EXIT; \
	python3 tools/mcu_table.py "$$work/mcu_data.inc" || exit 1; \
	if cmp -s "$$work/mcu_data.inc" src/mcu/mcu_data.inc; then \
	  echo "src/mcu/mcu_data.inc matches the installed avr-libc"; \
	else \
	  diff -u src/mcu/mcu_data.inc "$$work/mcu_data.inc" | head -40; \
	  echo "src/mcu/mcu_data.inc differs from what tools/mcu_table.py makes of the installed avr-libc: regenerate it"; \
	  exit 1; \
	fi

# The same tests under address and undefined behaviour sanitizers. Any
# finding fails its test; leaks inside system libraries that Qt loads are
# not ours and are suppressed by tests/lsan.supp.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON

sanitize: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target vorlix_programs vorlix-bench vorlix-scroll-bench
	@if [ -x bench/run ]; then bench/run $(BUILD); else echo "no benchmarks yet"; fi

# Every fuzz target for SECONDS each (clang's libFuzzer, installed when
# missing); a finding fails the run and keeps its input in build-fuzz/findings.
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="clang libclang-rt-14-dev"
	JOBS=$(JOBS) fuzz/run $(SECONDS)

# Installs the programs, the help documents, the desktop entry and icon,
# the man pages and the bash completion under PREFIX (default /usr/local),
# inside DESTDIR when it is set.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Installs into a scratch DESTDIR and checks what landed there: the
# installed programs run, the desktop entry is valid, the man pages render
# without warnings, the bash completion completes.
install-check: programs
	packaging/install-check $(BUILD)

# A Debian package (CPack) in $(PKG_BUILD): the programs only, installed
# under /usr, with the runtime dependencies dpkg-shlibdeps finds.
$(PKG_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr

package: deps $(PKG_BUILD)/CMakeCache.txt
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack -G DEB
	@ls -1 $(PKG_BUILD)/vorlix_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PKG_BUILD) build-fuzz
