# make run     — install what is missing, build, and start Kelmar Clipboard from its application folder
# make test    — install what is missing, build with warnings as errors, run every test
# make install — (optional) copy the application folder to ~/Applications
# make test-sanitize — the same tests on a build with AddressSanitizer and UndefinedBehaviorSanitizer
# make fuzz    — build the fuzz harnesses with clang and run each for FUZZ_SECONDS (default 60)
# make drive-simulation — the long randomized search of the Drive sync (SCHEDULES=10000)
# make ci-time — run .ci/run on a clean clone of main, pinned to two cores with no compiler cache, and time its phases
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
SANITIZE_BUILD_DIR ?= build-sanitize
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
# Most tests spend their time waiting (for a program to start, a window to show, a time-out
# to pass), so ctest runs two more at once than there are build jobs (twice as many on two
# cores; on a large machine more would only crowd the end-to-end tests).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))

APP_PROGRAM = $(BUILD_DIR)/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard
INSTALL_DIR ?= $(HOME)/Applications

.PHONY: run install test deps build build-test bench clean build-sanitize test-sanitize build-fuzz fuzz ci-time drive-simulation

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

# The test build carries no debug information: its failures are told by the tests, and it
# compiles about 7 % faster into objects a third smaller (configure your own folder with -g
# to debug it).
# The sanitizer build keeps line tables (-g1), so that its reports show file and line. The
# benchmarks are left to "make bench".
TEST_BUILD_COMMON_OPTIONS = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELMAR_WARNINGS_AS_ERRORS=ON \
	-DKELMAR_BUILD_BENCHMARKS=OFF
TEST_BUILD_OPTIONS = $(TEST_BUILD_COMMON_OPTIONS) -DCMAKE_CXX_FLAGS_DEBUG=-g0

build-test: deps
	cmake -S . -B $(TEST_BUILD_DIR) $(TEST_BUILD_OPTIONS)
	cmake --build $(TEST_BUILD_DIR) --parallel $(JOBS)

# Unit tests run offscreen; the end-to-end tests need the X server and session bus
# that xvfb-run and dbus-run-session provide.
test: build-test
	cd $(TEST_BUILD_DIR) && xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
		ctest --output-on-failure --parallel $(TEST_JOBS) --timeout 600

# The sanitizer build is compiled by clang: it compiles the instrumented program in about
# half the time g++ takes, and its warnings and checks add a second compiler's eye to the
# test build's g++, the compiler the application is built with.
build-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) $(TEST_BUILD_COMMON_OPTIONS) -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
		-DKELMAR_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(SANITIZE_BUILD_DIR) --parallel $(JOBS)

# Every test of "make test", on the sanitizer build, less the checks of how the test build is
# configured and linked (labelled "build") and of the source tree (labelled "source": whether
# the translation tables cover the code gives the same answer on every build). The options
# reach the programs the end-to-end tests start too, since they inherit the environment. A
# leak fails the run, except those the suppression file lists (inside Qt and system libraries
# only).
# WORKAROUND(the sanitizer runtime, glibc 2.36): the leak check crashes ("Tracer caught signal 11")
# reading the thread-local blocks of a library loaded at run time (libjpeg through Qt's
# image plugins); intercept_tls_get_addr=0 leaves those blocks out of its bookkeeping.
SANITIZE_ENV = \
	ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/leak-suppressions.txt:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: build-sanitize
	cd $(SANITIZE_BUILD_DIR) && $(SANITIZE_ENV) xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
		ctest --output-on-failure --parallel $(TEST_JOBS) --timeout 600 --label-exclude '^(build|source)$$'

# The long search of the randomized Drive simulation (not part of "make test"): SCHEDULES
# schedules from seed FIRST_SEED, over SIMULATION_JOBS processes. Failing seeds print their
# schedules; once mended, each joins the fixed seeds of tests/drive/drive_simulation_test.cpp.
SCHEDULES ?= 10000
FIRST_SEED ?= 1000
SIMULATION_JOBS ?= 4
drive-simulation: deps
	cmake -S . -B $(TEST_BUILD_DIR) $(TEST_BUILD_OPTIONS)
	cmake --build $(TEST_BUILD_DIR) --parallel $(JOBS) --target kelmar_tests_drive
	scripts/drive-simulation $(TEST_BUILD_DIR) $(SCHEDULES) $(FIRST_SEED) $(SIMULATION_JOBS)

# The harnesses with libFuzzer, on clang. Coverage-guided runs need no display.
build-fuzz: deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DKELMAR_FUZZ=ON -DKELMAR_BUILD_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD_DIR) --parallel $(JOBS) --target kelmar_fuzzers

fuzz: build-fuzz
	scripts/run-fuzzers $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMAR_BUILD_TESTS=OFF
	cmake --build build-bench --parallel $(JOBS)
	for b in build-bench/bench/bench_*; do $$b; done

# What CI costs on the smallest machine it may get: a clean clone of main, two cores, an
# empty compiler cache. CI_TIME_CORES picks other cores (default 0,1).
ci-time:
	scripts/ci-time

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR) build-bench
