# The README's two commands are `make run` and `make test`; `make` builds all.
SHELL := /bin/bash
.DEFAULT_GOAL := all
.PHONY: all setup web hote run test test-hote test-web test-e2e lint bench clean

BUILD := build

all: setup web hote

setup:
	@bash scripts/installer-dependances.sh

web: setup
	npx vite build

# The host carries dist/, so the web build comes first.
hote: web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$$(nproc)

run: all
	bash scripts/lancer.sh

lint: setup
	npx tsc --noEmit -p tsconfig.json
	npx eslint --no-error-on-unmatched-pattern web e2e bench
	npx prettier --check --no-error-on-unmatched-pattern "web/**/*.{ts,tsx,css}" "e2e/**/*.ts" "bench/**/*.ts"
	bash scripts/verifier-format-cpp.sh

test-hote: hote
	cd $(BUILD) && ctest --output-on-failure --timeout 900

test-web: setup
	npx vitest run

test-e2e: hote
	npx vitest run --config vitest.e2e.config.ts

test: lint test-web test-hote test-e2e

bench: all
	bash scripts/bench.sh

clean:
	rm -rf $(BUILD) dist
