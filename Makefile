# The two everyday commands: `make run` and `make test`. Both install what is missing,
# configure and build first, so they work on a fresh machine. `make run` builds only the
# command line (the velmora target); `make test` builds everything else too.
#
# The output is kept to one line per step, with warnings and errors in full: CMake shows
# warnings and errors only (its status lines, among them a "Could NOT find XKB" notice from Qt's own
# package search, are left out: XKB is an optional keyboard library the window does not
# need), and make does not announce the directories it enters.
BUILD_DIR ?= build
JOBS ?= 2
RESULT ?= result.txt

MAKEFLAGS += --no-print-directory
CONFIGURE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DCMAKE_VERBOSE_MAKEFILE=OFF --log-level=WARNING -Wno-dev
BUILD = cmake --build $(BUILD_DIR) -j $(JOBS)
NATIVE_FLAGS = -- --no-print-directory

.PHONY: all deps configure build run test gui chart fit python bench fuzz check-sanitize clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@echo "Configuring $(BUILD_DIR)/"
	@cmake -S . -B $(BUILD_DIR) $(CONFIGURE_FLAGS) >/dev/null

build: configure
	@$(BUILD) $(NATIVE_FLAGS)

# The default case on the command line: writes $(RESULT) in this directory.
run: configure
	@$(BUILD) --target velmora $(NATIVE_FLAGS)
	@./$(BUILD_DIR)/src/cli/velmora run -o $(RESULT)
	@echo "Result file: $(abspath $(RESULT))"
	@echo "Charts (velmora chart) need 'make chart', fits (velmora fit) 'make fit'; the Python package needs 'make python'; 'make test' builds all."

# The chart program behind `velmora chart`, and the Python module (in $(BUILD_DIR)/python).
chart: configure
	@$(BUILD) --target velmora velmora-chart $(NATIVE_FLAGS)

# The fit program behind `velmora fit`.
fit: configure
	@$(BUILD) --target velmora velmora-fit $(NATIVE_FLAGS)

python: configure
	@$(BUILD) --target velmora_python $(NATIVE_FLAGS)
	@echo "Python package: PYTHONPATH=$(abspath $(BUILD_DIR))/python /usr/bin/python3 -c 'import velmora'"

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The desktop window.
gui: configure
	@$(BUILD) --target velmora-gui $(NATIVE_FLAGS)
	./$(BUILD_DIR)/src/ui/velmora-gui

bench: configure
	@$(BUILD) --target engine_bench run_bench study_bench optimize_bench $(NATIVE_FLAGS)
	./$(BUILD_DIR)/bench/engine_bench
	./$(BUILD_DIR)/bench/run_bench
	./$(BUILD_DIR)/bench/study_bench
	./$(BUILD_DIR)/bench/optimize_bench

# The checking builds below: optimised with debug information, assertions kept.
CHECK_BUILD_TYPE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g"

# libFuzzer targets (clang), each run for FUZZ_SECONDS from a scratch copy of its seed
# corpus in tests/fuzz/corpus/. Any crash, sanitizer report, leak or timeout fails; the
# input that caused it is left in $(FUZZ_DIR)/findings/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = datafile_fuzz conversion_fuzz run_fuzz vary_fuzz

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ $(CHECK_BUILD_TYPE) \
	  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_PYTHON=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target velmora_fuzz
	@status=0; \
	for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_DIR)/corpus/$$t && mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/findings && \
	  cp -r tests/fuzz/corpus/$$t $(FUZZ_DIR)/corpus/$$t && \
	  echo "== $$t: $(FUZZ_SECONDS) s" && \
	  ./$(FUZZ_DIR)/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=25 -error_exitcode=77 \
	    -timeout_exitcode=77 -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/$$t- \
	    $(FUZZ_DIR)/corpus/$$t || { status=1; echo "== $$t: FINDING (see $(FUZZ_DIR)/findings/)"; }; \
	done; \
	exit $$status

# The core and its tests built with AddressSanitizer and UndefinedBehaviorSanitizer, and run.
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS ?= -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

check-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) $(CHECK_BUILD_TYPE) \
	  -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_PYTHON=OFF -DVELMORA_SANITIZE="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(SANITIZE_DIR)
