#!/usr/bin/env bash
# Runs every fuzz target side by side for a bounded time and reports the
# executions and findings of each. Usage: fuzz/run.sh BUILD_DIR SECONDS
# Findings are kept in BUILD_DIR/runs/artifacts; the grown corpora in
# BUILD_DIR/runs/corpus are reused by the next run.
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${QUORVANE_SHARED_DIR:-$root/../shared}
runs=$build/runs
rm -rf "$runs/artifacts"
mkdir -p "$runs/artifacts"

# Seeds: the real models, our samples and texts, and two RAW files, one a
# picture long and one a byte short.
seed() {  # target, files...
    local dir=$runs/seeds/$1
    shift
    mkdir -p "$dir" "$runs/corpus/${dir##*/}"
    # The shared models may be read-only; the copies must not be.
    for f in "$@"; do [ -f "$f" ] && cp -f --no-preserve=mode "$f" "$dir/"; done
}
seed threeds "$shared"/models/*.3ds "$shared"/models/*.3DS "$root"/samples/*.3ds
seed asc "$root"/samples/*.asc "$root"/fuzz/seeds/asc/*
seed events "$root"/fuzz/seeds/events/*
seed picture "$root"/fuzz/seeds/pictures/*
seed library_wire "$root"/fuzz/seeds/library_wire/*
seed stl_reader "$root"/fuzz/seeds/stl/*
seed obj_reader "$root"/fuzz/seeds/obj/*
seed raw_texture
head -c 786432 /dev/zero | tr '\0' '\200' >"$runs/seeds/raw_texture/grey.raw"
head -c 786431 /dev/zero >"$runs/seeds/raw_texture/short.raw"

declare -A options=(
    [threeds]="-dict=$root/fuzz/threeds.dict -max_len=65536"
    [asc]="-dict=$root/fuzz/asc.dict -max_len=16384"
    [events]="-dict=$root/fuzz/events.dict -max_len=4096"
    [raw_texture]="-max_len=786440"
    [picture]="-max_len=65536"
    [library_wire]="-max_len=65536"
    [stl_reader]="-dict=$root/fuzz/stl.dict -max_len=65536"
    [obj_reader]="-dict=$root/fuzz/obj.dict -max_len=65536"
)
targets=(threeds asc raw_texture events picture library_wire stl_reader obj_reader)
for t in "${targets[@]}"; do
    # shellcheck disable=SC2086
    (cd "$runs" && "$build/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$runs/artifacts/$t-" ${options[$t]} \
        "corpus/$t" "seeds/$t" >"$t.log" 2>&1; echo $? >"$t.status") &
done
wait

failed=0
for t in "${targets[@]}"; do
    status=$(cat "$runs/$t.status")
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t.log" | tail -1)
    findings=$(find "$runs/artifacts" -name "$t-*" | wc -l)
    echo "fuzz $t: ${executions:-0} executions in ${seconds} s, corpus $(ls "$runs/corpus/$t" | wc -l) inputs, $findings findings, status $status"
    if [ "$status" != 0 ] || [ "$findings" != 0 ]; then
        failed=$((failed + 1))
        tail -40 "$runs/$t.log"
    fi
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" = 0 ]
