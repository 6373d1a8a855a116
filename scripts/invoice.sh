#!/usr/bin/env bash
# Builds and runs the invoice book (examples/invoice/invoice.toml) in this terminal.
exec "$(dirname "$0")/example.sh" invoice
