# Vorlix: `make run` builds and starts on the bundled example,
# `make test` builds and runs every test. Both install what is missing.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
HEX        ?= examples/uart_m328p.hex
DIALECT    ?=
SECONDS    ?= 60

# Debian packages the build, the tests and the oracles need.
PACKAGES := cmake g++ make libgtest-dev qt6-base-dev \
            binutils-avr avra gcc-avr avr-libc xvfb xauth time python3

.PHONY: all deps build run test sanitize bench fuzz clean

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

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ] && [ -x $(BUILD)/bin/vorlix ]; then \
	  $(BUILD)/bin/vorlix $(DIALECT) $(HEX); \
	else \
	  echo "No display: printing the listing with vorlix-cli instead." >&2; \
	  $(BUILD)/bin/vorlix-cli $(DIALECT) $(HEX); \
	fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under address and undefined behaviour sanitizers. Any
# finding fails its test; leaks inside system libraries that Qt loads are
# not ours and are suppressed by tests/lsan.supp.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

bench: build
	@if [ -x bench/run ]; then bench/run $(BUILD); else echo "no benchmarks yet"; fi

# Every fuzz target for SECONDS each (clang's libFuzzer, installed when
# missing); a finding fails the run and keeps its input in build-fuzz/findings.
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="clang libclang-rt-14-dev"
	JOBS=$(JOBS) fuzz/run $(SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
