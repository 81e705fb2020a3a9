#!/usr/bin/env bash
# Builds 7za.dll (the standalone 7z-format library) from Debian's 7zip source
# with a mingw-w64 cross compiler. Upstream builds this bundle only with nmake,
# so the object list is read from its nmake makefile and compiled here.
#   build-7za.sh SOURCE_DIR ARCH(x64|x86) OUT_DLL
set -euo pipefail
src=$1 arch=$2 out=$3
case "$arch" in
    x64) prefix=x86_64-w64-mingw32 ;;
    x86) prefix=i686-w64-mingw32 ;;
    *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
cc=$prefix-gcc-posix cxx=$prefix-g++-posix
bundle=$src/CPP/7zip/Bundles/Format7z
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The hand-written assembler variants need a MASM-style assembler; their C
# equivalents are used instead (LzmaDecOpt has none and is simply left out).
names=$(cat "$bundle/makefile" "$src"/CPP/7zip/{Aes,Crc,LzFindOpt,LzmaDec,Sha256,Sort}.mak |
    grep -o '\$O\\[A-Za-z0-9_]*\.obj' | sed 's/^\$O\\//; s/\.obj$//' | sort -u | grep -vx LzmaDecOpt)

flags=(-O2 -DNDEBUG -D_REENTRANT -DUNICODE -D_UNICODE -DZ7_DEFLATE_EXTRACT_ONLY -DZ7_BZIP2_EXTRACT_ONLY
       -w)
srcs=()
for n in $names; do
    f=$(find "$src/C" "$src/CPP" \( -name "$n.c" -o -name "$n.cpp" \) -not -path '*/Bundles/*')
    [ "$(printf '%s\n' "$f" | grep -c .)" = 1 ] || { echo "source of $n not found uniquely" >&2; exit 1; }
    srcs+=("$f")
done

# Two jobs: the machine has two cores and this runs beside nothing else.
printf '%s\n' "${srcs[@]}" | xargs -P "$(nproc)" -I{} sh -c '
    f="$1"; shift; o="'"$work"'/$(basename "${f%.*}").o"
    case "$f" in *.c) exec '"$cc"' "$@" -c "$f" -o "$o";; *) exec '"$cxx"' "$@" -c "$f" -o "$o";; esac
' _ {} "${flags[@]}"

$prefix-windres -i "$bundle/resource.rc" -o "$work/resource.o" -I "$src/CPP/7zip" -I "$bundle"
mkdir -p "$(dirname "$out")"
$cxx -shared -static -s -o "$out.tmp" "$work"/*.o "$src/CPP/7zip/Archive/Archive2.def" \
    -Wl,--enable-stdcall-fixup -loleaut32 -luuid -ladvapi32 -luser32 -lole32
mv "$out.tmp" "$out"
