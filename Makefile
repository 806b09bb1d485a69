# make run   — install what is missing, build, and start Kelmar Clipboard
# make test  — install what is missing, build with warnings as errors, run every test
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
JOBS ?= $(shell nproc)

.PHONY: run test deps build build-test bench clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMAR_BUILD_TESTS=OFF -DKELMAR_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@if [ -x "$(BUILD_DIR)/app/KelmarClipboard" ]; then "$(BUILD_DIR)/app/KelmarClipboard"; \
	else echo "The application program is not built yet."; exit 1; fi

build-test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELMAR_WARNINGS_AS_ERRORS=ON
	cmake --build $(TEST_BUILD_DIR) --parallel $(JOBS)

# Unit tests run offscreen; the end-to-end tests need the X server and session bus
# that xvfb-run and dbus-run-session provide.
test: build-test
	cd $(TEST_BUILD_DIR) && xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
		ctest --output-on-failure --parallel $(JOBS) --timeout 600

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMAR_BUILD_TESTS=OFF
	cmake --build build-bench --parallel $(JOBS)
	for b in build-bench/bench/bench_*; do $$b; done

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) build-bench
