# Front door: make test, make bench, make test-asan, make fuzz, make demo.
.PHONY: deps configure build test bench test-asan fuzz demo clean

JOBS ?= $(shell nproc)

deps:
	@scripts/setup-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

test: build
	@QT_QPA_PLATFORM=offscreen ctest --preset default -j $(JOBS)

bench: build
	@scripts/run-benchmarks build/default

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ctest --preset asan -j $(JOBS)

fuzz: deps
	@scripts/run-fuzz

demo: build
	@scripts/demo build/default

clean:
	rm -rf build
