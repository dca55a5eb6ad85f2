#!/bin/sh
# The stand-in Gift platform with the seed data installed beside it; a later --seed or --port still wins.
prefix=$(dirname "$(dirname "$(readlink -f "$0")")")
exec "$prefix/lib/tessaloy-sandbox/tessaloy-sandbox" --seed "$prefix/share/tessaloy-sandbox/seed.json" "$@"
