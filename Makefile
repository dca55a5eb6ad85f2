# Front door: make test, make bench, make test-asan, make fuzz, make demo, make package.
.PHONY: deps configure build test bench test-asan fuzz demo screenshots package clean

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

# The README's pictures (docs/*.png), taken from the demo under a virtual display; not part of make test.
screenshots: build
	@scripts/screenshots build/default docs

# The Debian packages, built in build/default/packages and copied here: tessaloy_*.deb, tessaloy-sandbox_*.deb.
package: build
	@rm -f build/default/packages/*.deb
	@cd build/default && cpack -G DEB -B packages >/dev/null
	@cp build/default/packages/*.deb .
	@ls -1 *.deb

clean:
	rm -rf build
