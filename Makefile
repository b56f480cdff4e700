# Top-level entry points: deps | build | test | check-release | bench | demo
SHELL := /bin/bash
PKGS := qt6-base-dev unixodbc-dev libsqliteodbc odbc-postgresql postgresql \
        fonts-liberation fonts-dejavu-core libgtest-dev libgmock-dev \
        libbenchmark-dev cmake ninja-build g++ pkg-config
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build test bench check-release demo clean

deps:
	@missing=$$(for p in $(PKGS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build/test/build.ninja: CMakeLists.txt
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVODID_SANITIZE=ON

build: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

test: build
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 600

build/release/build.ninja: CMakeLists.txt
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release

# Runs every benchmark program of the Release build with the given environment and arguments.
run_benchmarks = @for b in build/release/bench/bench_*; do if [ -x "$$b" ]; then echo "== $$b"; \
	  env QT_QPA_PLATFORM=offscreen $(1) "$$b" $(2) || exit 1; fi; done

bench: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	$(call run_benchmarks,,)

# The Release build of every target, and every benchmark once at its smallest size (CI runs it after
# the tests): a target that does not link or a benchmark that crashes fails it.
check-release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	$(call run_benchmarks,VODID_BENCH_SMOKE=1,--benchmark_min_time=0.000001)

demo: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	@echo "the demo comes with the control and the server"

clean:
	rm -rf build
