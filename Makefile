# Top-level entry points: deps | build | test | check-release | bench | demo
SHELL := /bin/bash
PKGS := qt6-base-dev unixodbc-dev libsqliteodbc libsqlite3-dev odbc-postgresql postgresql \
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

# The demo: the control module registered into a registry of its own under build/release, and the
# bundled three-pen chart opened at design time in the display host. On a display (DISPLAY set) the
# host opens a window; without one it serves its window over VNC (DEMO_VNC_PORT); DEMO_PLATFORM=offscreen
# (or a Qt without its VNC platform) writes a picture of the chart instead (DEMO_PNG). Beside it a
# simulated plant writes four tags into a new SQLite database (DEMO_PLANT_DB, an hour of history first)
# for as long as the host runs.
DEMO_CHART ?= host/demo/three_pens.bag
DEMO_MODULE ?= build/release/control/libvodid_control.so
DEMO_PROGID ?= VODID.VODIDCtrl
DEMO_HOST ?= build/release/host/vodid-host
DEMO_REGISTRY ?= build/release/demo-registry
DEMO_VNC_PORT ?= 5900
DEMO_PNG ?= build/release/demo.png
DEMO_PLATFORM ?= $(if $(DISPLAY),xcb,vnc)
DEMO_PLANT ?= build/release/host/plant_simulator/vodid-plant
DEMO_PLANT_DB ?= build/release/demo-plant/plant.db
QT_PLATFORMS_DIR := $(shell qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/platforms
demo: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	@$(MAKE) --no-print-directory demo-run

# The demo's run alone, on what is built (the DEMO_ variables name another host, module or control).
demo-run:
	@module=$(DEMO_MODULE); host=$(DEMO_HOST); \
	if [ ! -f "$$module" ]; then echo "demo: the control module $$module is not built yet"; exit 1; fi; \
	mkdir -p $(DEMO_REGISTRY); \
	VODID_REGISTRY=$(abspath $(DEMO_REGISTRY)) $$host --register $$module || exit 1; \
	plant=$(DEMO_PLANT); db=$(abspath $(DEMO_PLANT_DB)); \
	if [ ! -x "$$plant" ]; then echo "demo: the simulated plant $$plant is not built yet"; exit 1; fi; \
	mkdir -p "$$(dirname "$$db")"; rm -f "$$db" "$$db.log"; \
	"$$plant" --connection "$$db" --backfill 3600 >"$$db.log" 2>&1 & plantpid=$$!; \
	trap 'kill $$plantpid 2>/dev/null; wait $$plantpid 2>/dev/null' EXIT; trap 'exit 130' INT TERM; \
	for i in $$(seq 600); do grep -q . "$$db.log" && break; kill -0 $$plantpid 2>/dev/null || break; sleep 0.1; done; \
	if ! kill -0 $$plantpid 2>/dev/null; then echo "demo: the simulated plant did not start:"; cat "$$db.log"; exit 1; fi; \
	echo "demo: a simulated plant writes four tags (a row each every 500 ms, after an hour of history) to" \
	     "$(DEMO_PLANT_DB) until the demo ends"; \
	if [ -f "$(DEMO_CHART)" ]; then load="--load $(DEMO_CHART)"; \
	else echo "demo: no bundled chart at $(DEMO_CHART) yet: showing a new control"; load=""; fi; \
	platform=$(DEMO_PLATFORM); \
	if [ "$$platform" = vnc ] && [ ! -f "$(QT_PLATFORMS_DIR)/libqvnc.so" ]; then platform=offscreen; fi; \
	case $$platform in \
	  vnc) echo "demo: no display; the chart is served over VNC on port $(DEMO_VNC_PORT)" \
	            "(connect a VNC viewer to localhost:$(DEMO_VNC_PORT); Ctrl-C ends the demo)"; \
	       VODID_REGISTRY=$(abspath $(DEMO_REGISTRY)) $$host -platform vnc:port=$(DEMO_VNC_PORT) \
	         --progid $(DEMO_PROGID) $$load --size 800x600 ;; \
	  offscreen) echo "demo: offscreen (no display, no VNC): writing a picture of the chart to $(DEMO_PNG)"; \
	       VODID_REGISTRY=$(abspath $(DEMO_REGISTRY)) $$host -platform offscreen \
	         --progid $(DEMO_PROGID) $$load --size 800x600 --wait 500 --png $(DEMO_PNG) --quit ;; \
	  *) echo "demo: opening the chart in a window on $$DISPLAY (close it to end the demo)"; \
	       VODID_REGISTRY=$(abspath $(DEMO_REGISTRY)) $$host -platform $$platform \
	         --progid $(DEMO_PROGID) $$load --size 800x600 ;; \
	esac

clean:
	rm -rf build
