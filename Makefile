# The whole set-up on a fresh machine: `make run` and `make test`.
DEBUG_DIR   ?= build/debug
RELEASE_DIR ?= build/release
JOBS        ?= $(shell nproc)
# Processes per test suite in `make test`; 0 runs each case in its own (see README).
TEST_SHARDS ?= 6
CMAKE_GEN   := -G Ninja

.PHONY: all deps test run build release bench snapvale clean

all: build

deps:
	@scripts/install-deps.sh

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer; every test through ctest.
test: deps
	@cmake -S . -B $(DEBUG_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKORVAN_SANITIZE=ON -DKORVAN_BUILD_BENCH=OFF -DKORVAN_TEST_SHARDS=$(TEST_SHARDS) >/dev/null
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

build: deps
	@cmake -S . -B $(DEBUG_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKORVAN_SANITIZE=ON -DKORVAN_BUILD_BENCH=OFF >/dev/null
	cmake --build $(DEBUG_DIR) -j $(JOBS)

# The programs and the tools; the benchmarks only for `make bench`.
release: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKORVAN_BUILD_TESTS=OFF -DKORVAN_BUILD_BENCH=OFF >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Starts Korvan on the bundled demo firmware.
run: release
	@scripts/run-demo.sh $(RELEASE_DIR)

# Starts Snapvale with the demo folder's screenshot.rxt.
snapvale: release
	@scripts/run-demo.sh $(RELEASE_DIR) snapvale

# Benchmarks (Release build); each prints its ratios against the reference it names.
bench: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKORVAN_BUILD_TESTS=OFF -DKORVAN_BUILD_BENCH=ON >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@scripts/run-bench.sh $(RELEASE_DIR)

clean:
	rm -rf build
