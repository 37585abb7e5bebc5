# The two everyday commands: `make run` and `make test`. Both install what is missing,
# configure and build first, so they work on a fresh machine.
BUILD_DIR ?= build
JOBS ?= 2
RESULT ?= result.txt

.PHONY: all deps configure build run test gui bench clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The default case on the command line: writes $(RESULT) in this directory.
run: build
	./$(BUILD_DIR)/src/cli/velmora run -o $(RESULT)
	@echo "Result file: $(abspath $(RESULT))"

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The desktop window.
gui: build
	./$(BUILD_DIR)/src/ui/velmora-gui

bench: build
	./$(BUILD_DIR)/bench/engine_bench
	./$(BUILD_DIR)/bench/run_bench

clean:
	rm -rf $(BUILD_DIR)
