# Thin wrapper over CMake that also brings the Debian packages a fresh
# machine lacks.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libpng-dev libjpeg-dev libassimp-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils desktop-file-utils clang qemu-user
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps configure build run install test asan clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests and benchmarks are not needed to look.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorvane
	./$(BUILD)/quorvane samples/torus_knot.3ds

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorvane manpage
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite with every target built under AddressSanitizer and UBSan.
asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan
