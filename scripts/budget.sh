#!/usr/bin/env bash
# Builds and runs the household budget (examples/budget/budget.toml) in this terminal.
exec "$(dirname "$0")/example.sh" budget
