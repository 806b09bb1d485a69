# make run     — install what is missing, build, and start Kelmar Clipboard from its application folder
# make test    — install what is missing, build with warnings as errors, run every test
# make install — (optional) copy the application folder to ~/Applications
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
JOBS ?= $(shell nproc)

APP_PROGRAM = $(BUILD_DIR)/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard
INSTALL_DIR ?= $(HOME)/Applications

.PHONY: run install test deps build build-test bench clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMAR_BUILD_TESTS=OFF -DKELMAR_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The build assembles and signs "Kelmar Clipboard.app" in the build folder; the program
# runs from inside it, so it finds its resources and versions there.
run: build
	@if [ -x "$(APP_PROGRAM)" ]; then exec "$(APP_PROGRAM)"; \
	else echo "The application folder is not built yet."; exit 1; fi

# Never replaces an installed copy: remove ~/Applications/Kelmar Clipboard.app first.
install: build
	"$(BUILD_DIR)/tools/kelmar-install/kelmar-install" "$(BUILD_DIR)/Kelmar Clipboard.app" "$(INSTALL_DIR)"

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
