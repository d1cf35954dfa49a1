# The front door. Every target first makes sure the Debian packages are there.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc)
ONLY    ?=
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test test-sanitize demo bench install fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-asan.
test-sanitize: deps
	@scripts/sanitize-tests -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

bench: build
	@scripts/run-bench $(BUILD) $(ONLY)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Long fuzzing runs for developers: every fuzz target for FUZZ_SECONDS each.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

clean:
	@rm -rf $(BUILD) build-fuzz build-asan
