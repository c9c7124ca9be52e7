# Thin wrapper over CMake that also brings the Debian packages a fresh
# machine lacks.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libpng-dev libjpeg-dev libassimp-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils desktop-file-utils clang qemu-user libclang-rt-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libx11-dev python3 groff-base shared-mime-info libglib2.0-bin zenity openbox
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run install test headers asan tsan fuzz bench soak clean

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

# Every header compiled on its own.
headers: build
	cmake --build $(BUILD) -j $(JOBS) --target header_check

# The whole suite with every target built under AddressSanitizer and UBSan.
asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

# The worker pool's stress run under ThreadSanitizer.
tsan: deps
	mkdir -p $(BUILD)
	$(CXX) -std=c++20 -O1 -g -fsanitize=thread -I. tests/tsan/pool_stress.cpp platform/workers.cpp -pthread \
	  -o $(BUILD)/pool_stress_tsan
	$(BUILD)/pool_stress_tsan

# Each reader's fuzz target for FUZZ_SECONDS, side by side, under ASan and
# UBSan; with clang missing they only replay their seeds.
FUZZ_TARGETS := threeds_fuzz asc_fuzz raw_texture_fuzz events_fuzz picture_fuzz library_wire_fuzz stl_reader_fuzz obj_reader_fuzz
fuzz: deps
	cxx=$$(command -v clang++ || command -v c++); \
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$$cxx -DQUORVANE_FUZZ=ON -DQUORVANE_SANITIZE=ON && \
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS) && \
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Whole frames in every mode, and the program against Mesa's llvmpipe on the
# same mesh, view and lighting (the README quotes a run).
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorvane quorvane_bench quorvane_llvmpipe quorvane_rowcost quorvane_scaling
	bench/run.sh $(BUILD)

# Mutated models of every library format through the fenced import's
# server for SOAK_SECONDS on SOAK_JOBS processors, at the lowest priority,
# until every format has had SOAK_INPUTS; it prints a table per format at
# the end. SOAK_MODE persistent keeps a worker child per job and format
# (replaced after a crash, a timeout or the memory limit); fork forks one
# per file. COLLADA, whose files end well within 20 ms, gets a shorter
# timeout for the ones that spin. The inputs that found something go to
# $(BUILD)/soak-findings.
SOAK_SECONDS ?= 1800
SOAK_JOBS ?= 15
SOAK_TIMEOUT ?= 0.5
SOAK_INPUTS ?= 1000000
SOAK_MODE ?= persistent
SOAK_FLAGS ?= --huge-pages --timeout-for dae=0.2
soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target fence_soak quorvane-import
	nice -n 19 $(BUILD)/fence_soak --seconds $(SOAK_SECONDS) --jobs $(SOAK_JOBS) --timeout $(SOAK_TIMEOUT) \
	  --inputs $(SOAK_INPUTS) --mode $(SOAK_MODE) $(SOAK_FLAGS) --findings $(BUILD)/soak-findings fuzz/seeds/fence

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(FUZZ_BUILD)
