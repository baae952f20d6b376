#!/usr/bin/env bash
# Builds every fuzz target (fuzz/<name>_fuzz.cpp) with the core's sources
# under clang 16 and libc++ (clang with libstdc++ 12 cannot compile the core's
# C++23), with libFuzzer, AddressSanitizer and UBSan, and runs each in turn:
#
#   bash scripts/fuzz.sh [seconds per target, default 60] [name ...]
#
# A name is the file's name without _fuzz.cpp (json_reader, record_readers,
# argument_readers, ...); without names every target runs. Inputs that find
# something new are kept in build-fuzz/corpus/<name> (seeded from
# fuzz/seeds/<name> when there is one; fuzz/make_archive_seeds.py wrote the
# archive reader's); an input that crashes a target is
# saved in build-fuzz/crashes/<name>/ and the script ends with status 1.
# The libraries the core links are listed once, in core_packages below.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
out="$here/build-fuzz"

# What the fuzz build needs from Debian.
packages=(clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev pkg-config)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

# The libraries the core links, by their pkg-config names: when the core
# gains one, add it here (and only here).
core_packages=(libzip liblzma libzstd zlib)
core_libs=(-pthread)

pkg_cflags=() pkg_libs=()
if [ ${#core_packages[@]} -gt 0 ]; then
  read -r -a pkg_cflags <<<"$(pkg-config --cflags "${core_packages[@]}")"
  read -r -a pkg_libs <<<"$(pkg-config --libs "${core_packages[@]}")"
fi

cxx=clang++-16
flags=(-std=c++2b -stdlib=libc++ -g -O1 -fno-omit-frame-pointer
       -fsanitize=address,undefined -fno-sanitize-recover=all
       -I"$here/core/src" "${pkg_cflags[@]}")

# The core's sources, each once, in parallel. libc++ 16 lacks a few library
# parts that the command layer uses (std::move_only_function); a source that
# does not compile is named and left out, and a target that needs it fails
# at its link with the missing names.
mkdir -p "$out/obj"
mapfile -t sources < <(cd "$here/core/src" && find . -name '*.cpp' | sort)
pids=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "${src#./}" | tr / _).o"
  (
    if [ ! -f "$obj" ] || [ "$here/core/src/$src" -nt "$obj" ] ||
       [ -n "$(find "$here/core/src" -name '*.hpp' -newer "$obj" -print -quit)" ]; then
      rm -f "$obj"
      "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$here/core/src/$src" -o "$obj" 2>"$obj.log" ||
        echo "left out core/src/${src#./}: $(grep -m1 'error:' "$obj.log")"
    fi
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
objects=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "${src#./}" | tr / _).o"
  [ -f "$obj" ] && objects+=("$obj")
done
# Linked as a static archive, so each target takes only what it reaches.
rm -f "$out/core.a" && ar rcs "$out/core.a" "${objects[@]}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi

status=0
for name in "${targets[@]}"; do
  src="$here/fuzz/${name}_fuzz.cpp"
  [ -f "$src" ] || { echo "no fuzz target $src"; exit 2; }
  bin="$out/${name}_fuzz"
  echo "== $name: building"
  # Debian's libFuzzer runtime is built on libstdc++, which it brings along;
  # the two libraries' names never meet (std:: and std::__1). Passed to the
  # linker itself, since the compiler would turn -lstdc++ into -lc++.
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$src" "$out/core.a" "${pkg_libs[@]}" "${core_libs[@]}" -Wl,-lstdc++ -o "$bin"
  corpus="$out/corpus/$name"
  crashes="$out/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  dirs=("$corpus")
  [ -d "$here/fuzz/seeds/$name" ] && dirs+=("$here/fuzz/seeds/$name")
  # A target names its dictionary in a line "// fuzz dictionary: <file in fuzz/>".
  dict=()
  dict_name="$(sed -n 's|^// fuzz dictionary: *||p' "$src" | head -1)"
  [ -n "$dict_name" ] && dict=(-dict="$here/fuzz/$dict_name")
  echo "== $name: running for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
       "${dict[@]}" "${dirs[@]}" 2>"$out/$name.log"; then
    status=1
    echo "== $name: FAILED, see $out/$name.log and $crashes/"
    grep -m5 -E 'ERROR|SUMMARY|runtime error' "$out/$name.log" || true
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$out/$name.log" | sed "s/^/   /" || true
done
exit $status
