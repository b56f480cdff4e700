# Top-level entry points: deps | build | test | check-release | bench | demo
SHELL := /bin/bash
PKGS := qt6-base-dev unixodbc-dev libsqliteodbc libsqlite3-dev odbc-postgresql postgresql libpq-dev \
        fonts-liberation fonts-dejavu-core libgtest-dev libgmock-dev \
        libbenchmark-dev cmake ninja-build g++ pkg-config
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build test bench check-release demo demo-run clean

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

# The demo: vodid-demo sets a demo folder up (DEMO_FOLDER: a registry and runtime folder of its own, the
# cluster manager with its ini, the definitions in TSConfig.mdb), starts the simulated plant on a new
# SQLite database (an hour of history, then a row per tag every 500 ms) and the display host in run mode
# on the chart of four live pens (DEMO_CHART), and stops them all on Ctrl+C. DEMO_PLATFORM: auto (a
# window with DISPLAY or WAYLAND_DISPLAY, else VNC on a free port it prints), window, vnc, or offscreen
# (a picture of the chart in DEMO_PNG once the pens have filled).
DEMO_CHART ?= host/demo/four_live_pens.bag
DEMO_FOLDER ?= build/release/demo
DEMO_PLATFORM ?= auto
DEMO_PNG ?= build/release/demo.png
DEMO_SIZE ?= 1000x620
DEMO_PROGRAM ?= build/release/host/demo/vodid-demo
demo: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target vodid-demo
	@$(MAKE) --no-print-directory demo-run

# The demo's run alone, on what is built.
demo-run:
	@if [ ! -x "$(DEMO_PROGRAM)" ]; then echo "demo: $(DEMO_PROGRAM) is not built yet (make demo builds it)"; exit 1; fi; \
	exec "$(DEMO_PROGRAM)" --folder "$(DEMO_FOLDER)" --chart "$(DEMO_CHART)" --platform "$(DEMO_PLATFORM)" \
	  --png "$(DEMO_PNG)" --size "$(DEMO_SIZE)"

clean:
	rm -rf build
