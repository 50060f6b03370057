# Front door to the CMake build. `make test` is what CI runs.
JOBS   ?= $(shell nproc)
# Each build tree has a folder of its own, beside the others, never inside one.
BUILD  := build
ASAN   := build-asan
FUZZ   := build-fuzz
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build test test-main test-asan fuzz bench clean run screenshots dist setup

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

$(ASAN)/build.ninja: | deps
	cmake -S . -B $(ASAN) $(CMAKE_FLAGS) -DKOPLMATE_SANITIZE=ON -DKOPLMATE_BENCH=OFF

build: deps $(BUILD)/build.ninja
	@bash scripts/check-build-tree.sh mend $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

test: test-main test-asan fuzz

test-main: build
	@bash scripts/check-build-tree.sh list $(BUILD)
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

test-asan: deps $(ASAN)/build.ninja
	@bash scripts/check-build-tree.sh mend $(ASAN)
	cmake --build $(ASAN) -j $(JOBS)
	@bash scripts/check-build-tree.sh list $(ASAN)
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure --timeout 900

fuzz: deps
	@FUZZ_BUILD=$(FUZZ) bash scripts/fuzz.sh short

bench: build
	@bash scripts/bench.sh

dist: deps $(BUILD)/build.ninja
	@BUILD=$(BUILD) bash scripts/dist.sh

setup: dist
	@BUILD=$(BUILD) bash scripts/setup.sh

run: build
	@bash scripts/run.sh $(BUILD)

screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
