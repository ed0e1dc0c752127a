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

# The same tests under address and undefined behaviour sanitizers.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@if [ -x bench/run ]; then bench/run $(BUILD); else echo "no benchmarks yet"; fi

fuzz: deps
	@if [ -x fuzz/run ]; then fuzz/run $(SECONDS); else echo "no fuzz targets yet"; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
