#!/usr/bin/env bash
# End-to-end checks of the installed program and the Debian packages, run
# by ctest (tests/package/CMakeLists.txt) without root:
#   check.sh manual          the manual page renders without warnings
#   check.sh install         `cmake --install` into a DESTDIR staging prefix
#   check.sh deb             both packages from cpack, extracted into one root
#                            (either way the program is the position-independent
#                            build, its debug file that program's)
#   check.sh install-lines   the installed program names its lines through the
#   check.sh deb-lines       build-ID debug file, and only through a matching one
#   check.sh deb-reproducible  two cpack runs make the same bytes
#   check.sh autopkgtest     the package's own tests against its unpacked program
#   check.sh lintian         lintian finds nothing in the packages beyond the
#                            findings they cannot mend (see STANDING)
#   check.sh lintian-source  the source package (dpkg-source -b of a copy of
#                            the tree) holds no file lintian takes for a
#                            binary without its source
#   check.sh debian          dpkg-buildpackage in a copy of the source tree:
#                            both packages extracted into one root, the
#                            program named its lines through debhelper's
#                            compressed build-ID debug file
#   check.sh debian-clang    the same with CXX=clang++: the debug file is
#                            clang++'s, in the DWARF 4 that dh_dwz reads
# The environment gives SOURCE, BUILD, VERSION, STATIC (1 for a static
# program, which depends on no package), STRIPPED (0 when the build installs
# the program as linked, for a packaging tool that strips it), DEB_ARCH
# (empty: the host's), CMAKE, CPACK, READELF, OBJCOPY, and GROFF, MANDOC,
# LINTIAN, DH, DPKG_BUILDPACKAGE, DPKG_SOURCE and CLANGXX (any of these may
# be empty). RUNNER, when
# set, holds the words that run a program of another processor (an
# emulator).
set -euo pipefail

fail() { echo "FAILED: $*" >&2; exit 1; }
# Runs an installed program, through the emulator where one is needed.
run() { ${RUNNER:-} "$@"; }
# The manual page on standard input names the version in its title line.
shows_version() { grep -q "^\.TH TOVRAX 1 .*\"tovrax $VERSION\"" || fail "the manual page $1 does not show version $VERSION"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovrax-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- what is installed ----

build_id() { "$READELF" -n "$1" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p'; }
has_section() { [[ $("$READELF" -S -W "$1") == *" $2 "* ]]; }
debug_path() { local id; id=$(build_id "$1"); echo "$2/lib/debug/.build-id/${id:0:2}/${id:2}.debug"; }

# The CRC-32 in the last 4 bytes of .gnu_debuglink against the one gzip
# computes of the file (the first 4 of its 8-byte trailer, both little-endian).
debuglink_crc() {
    "$OBJCOPY" --dump-section .gnu_debuglink="$work/link" "$1" "$work/scratch" && tail -c4 "$work/link" | od -An -tx1
}
file_crc() { gzip -c "$1" | tail -c8 | head -c4 | od -An -tx1; }

# The installed program is the position-independent one: ELF type DYN and,
# static, without a program interpreter (it relocates itself at start-up);
# a dynamically linked build's names the dynamic loader.
check_pie() {
    local header
    header=$("$READELF" -h "$1") || fail "readelf -h $1"
    [[ $header =~ Type:\ +DYN ]] || fail "$1 is not position independent: $(grep 'Type:' <<<"$header" | sed 's/^ *//')"
    local interp
    interp=$("$READELF" -l -W "$1" | grep -c ' INTERP ' || true)
    if [ "$STATIC" = 1 ]; then
        [ "$interp" = 0 ] || fail "the static program $1 names a program interpreter"
    else
        [ "$interp" = 1 ] || fail "the dynamically linked program $1 names no program interpreter"
    fi
}

# The program under PREFIX gives 2 for 1 2 3 4.
check_answer() {
    mkdir -p "$work/run"
    printf '1 2 3 4' >"$work/run/tovrax.in"
    (cd "$work/run" && run "$1") || fail "the installed program failed on 1 2 3 4"
    [ "$(cat "$work/run/tovrax.out")" = 2 ] || fail "the installed program gave '$(cat "$work/run/tovrax.out")'"
}

# Checks the program and its debug file under PREFIX.
check_layout() {
    local prefix=$1 program=$1/bin/tovrax
    [ -x "$program" ] || fail "$program is missing or not executable"
    local id
    id=$(build_id "$program")
    [ ${#id} -ge 8 ] || fail "$program has no GNU build ID"
    [ "$id" = "$(build_id "$BUILD/tovrax_pie")" ] ||
        fail "$program is not the built position-independent program (build ID $id)"
    check_pie "$program"
    cmp -s "$prefix/share/doc/tovrax/README.md" "$SOURCE/README.md" || fail "README not installed"
    local doc
    for doc in "$SOURCE"/doc/*.md; do
        cmp -s "$prefix/share/doc/tovrax/doc/${doc##*/}" "$doc" || fail "doc/${doc##*/} not installed"
    done
    if [ "${STRIPPED:-1}" = 0 ]; then
        # Installed as linked, for the packaging tool to strip.
        has_section "$program" .debug_line || fail "$program lacks its line information"
        [ -e "$prefix/lib/debug" ] && fail "$prefix/lib/debug is installed"
        check_answer "$program"
        return
    fi
    has_section "$program" .debug_line && fail "$program still holds its line information"
    has_section "$program" .gnu_debuglink || fail "$program has no debug link"
    local debug
    debug=$(debug_path "$program" "$prefix")
    [ -f "$debug" ] || fail "no debug file at $debug"
    [ "$(build_id "$debug")" = "$id" ] || fail "$debug holds build ID $(build_id "$debug"), not $id"
    has_section "$debug" .debug_line || fail "$debug holds no line information"
    has_section "$debug" .debug_info || fail "$debug holds no .debug_info"
    [ "$(debuglink_crc "$program")" = "$(file_crc "$debug")" ] ||
        fail "the debug link of $program does not match $debug"
    [ "$(stat -c %a "$debug")" = 644 ] || fail "$debug has mode $(stat -c %a "$debug")"
    check_answer "$program"
}

# The first address line of the report for a missing input and a bad token:
# named with the line of the failing check, or plain.
expect_lines() {
    local program=$1 kind=$2 what=$3
    local cases=("reset:2:" "read D:106:1 2 3 4x")
    for c in "${cases[@]}"; do
        local check=${c%%:*} rest=${c#*:}
        local status=${rest%%:*} input=${rest#*:}
        local dir=$work/lines
        rm -rf "$dir" && mkdir -p "$dir"
        [ -n "$input" ] && printf '%s' "$input" >"$dir/tovrax.in"
        local rc=0 report
        report=$(cd "$dir" && run "$program") || rc=$?
        [ "$rc" = "$status" ] || fail "$what: exit status $rc, expected $status"
        local line
        line=$(printf '%s\n' "$report" | sed -n 2p | tr -d '\r')
        local hex='  \$[0-9A-F]{16}'
        if [ "$kind" = named ]; then
            local n
            n=$(grep -n "// check: $check\$" "$SOURCE/solver/main.cpp" | cut -d: -f1)
            [[ $line =~ ^$hex"  main,  line $n of solver/main.cpp"$ ]] ||
                fail "$what ($check): '$line' does not name main, line $n of solver/main.cpp"
        else
            [[ $line =~ ^$hex$ ]] || fail "$what ($check): '$line' is not a plain line"
        fi
    done
}

# Named through the build-ID file; plain without it and with one whose own
# build ID differs.
check_lines() {
    local prefix=$1 program=$1/bin/tovrax debug
    if [ "${STRIPPED:-1}" = 0 ]; then
        expect_lines "$program" named "from its own line information"
        return
    fi
    debug=$(debug_path "$program" "$prefix")
    expect_lines "$program" named "with the build-ID debug file"

    mv "$debug" "$work/kept.debug"
    expect_lines "$program" plain "without the debug file"

    "$OBJCOPY" --dump-section .note.gnu.build-id="$work/note" "$work/kept.debug"
    local last=$(( $(stat -c %s "$work/note") - 1 ))
    local byte
    byte=$(od -An -tu1 -j "$last" -N1 "$work/note" | tr -d ' ')
    printf "\\$(printf '%03o' $(( byte ^ 1 )))" | dd of="$work/note" bs=1 seek="$last" conv=notrunc 2>/dev/null
    "$OBJCOPY" --update-section .note.gnu.build-id="$work/note" "$work/kept.debug" "$debug"
    [ "$(build_id "$debug")" != "$(build_id "$program")" ] || fail "the altered debug file kept its build ID"
    expect_lines "$program" plain "with a debug file of another build ID"
}

# ---- the two ways in ----

install_tree() {
    DESTDIR=$work/stage "$CMAKE" --install "$BUILD" --prefix /usr/local >/dev/null
    echo "$work/stage/usr/local"
}

# The package file cpack makes for package $1.
deb_file() { echo "$work/out/${1}_${VERSION}_${DEB_ARCH:-$(dpkg --print-architecture)}.deb"; }

deb_tree() {
    (cd "$work" && "$CPACK" -G DEB -B "$work/out" --config "$BUILD/CPackConfig.cmake" >"$work/cpack.log") ||
        { cat "$work/cpack.log" >&2; fail "cpack"; }
    local main dbg
    main=$(deb_file tovrax)
    dbg=$(deb_file tovrax-dbgsym)
    [ -f "$main" ] && [ -f "$dbg" ] || fail "expected $(basename "$main") and $(basename "$dbg"), got: $(ls "$work/out")"
    dpkg-deb -x "$main" "$work/root"
    dpkg-deb -x "$dbg" "$work/root"
    echo "$work/root/usr"
}

check_control() {
    local deb=$1 field=$2 want=$3 got
    got=$(dpkg-deb -f "$deb" "$field")
    [ "$got" = "$want" ] || fail "$(basename "$deb"): $field is '$got', expected '$want'"
}

check_deb_fields() {
    local main dbg
    main=$(deb_file tovrax)
    dbg=$(deb_file tovrax-dbgsym)
    check_control "$main" Package tovrax
    check_control "$main" Version "$VERSION"
    check_control "$main" Section math
    check_control "$main" Maintainer "The tovrax project"
    if [ "$STATIC" = 1 ]; then
        check_control "$main" Depends ""
    else
        [[ $(dpkg-deb -f "$main" Depends) == *libc6* ]] || fail "the dynamically linked program's package depends on no libc6"
    fi
    check_control "$dbg" Package tovrax-dbgsym
    check_control "$dbg" Section debug
    check_control "$dbg" Depends "tovrax (= $VERSION)"
    [[ $(dpkg-deb -c "$dbg") == *' ./usr/bin/'* ]] && fail "the debug-symbols package holds the program"
    [[ $(dpkg-deb -c "$main") == *' ./usr/lib/debug/'* ]] && fail "the program's package holds its debug file"
    local man=$1/share/man/man1/tovrax.1.gz
    [ -f "$man" ] || fail "no compressed manual page"
    gzip -dc "$man" >"$work/page"
    shows_version "$man" <"$work/page"
    [ -f "$1/share/doc/tovrax/changelog.gz" ] || fail "no changelog.gz"
}

# Findings the packages keep: there is no mail address for the maintainer
# field and the changelog, which name the project alone.
STANDING='malformed-contact|bogus-mail-host-in-debian-changelog'

# Runs lintian on the given files; fails on any error or warning beyond the
# standing ones.
check_lintian() {
    local findings unmended
    findings=$("$LINTIAN" --tag-display-limit 0 "$@" 2>/dev/null | grep -E '^[EW]: ' || true)
    echo "$findings"
    unmended=$(echo "$findings" | grep -Ev ": ($STANDING)( |\$)" | grep . || true)
    [ -z "$unmended" ] || fail "lintian: $unmended"
}

# A copy of the source tree without its build trees: the files git knows of
# (committed or not, but not ignored), or when it is no git checkout, all
# but the build trees and what a package build leaves in debian/.
copy_source() {
    local to=$1
    mkdir -p "$to"
    if command -v git >/dev/null && git -C "$SOURCE" rev-parse --show-toplevel >/dev/null 2>&1; then
        local f files=()
        while IFS= read -r -d '' f; do
            [ -e "$SOURCE/$f" ] || [ -L "$SOURCE/$f" ] && files+=("$f")
        done < <(git -C "$SOURCE" ls-files -z -co --exclude-standard)
        (cd "$SOURCE" && cp -P --preserve=mode --parents -t "$to" "${files[@]}")
    else
        tar -C "$SOURCE" --exclude='./build*' --exclude='./obj-*' --exclude=./.git \
            --exclude=./debian/tovrax --exclude=./debian/tovrax-dbgsym --exclude=./debian/.debhelper \
            --exclude=./debian/tmp -cf - . | tar -C "$to" -xf -
    fi
}

# The packages of dpkg-buildpackage, unpacked into one root; the C++
# compiler is $1 when given, else the build's default.
debian_packages() {
    [ -n "$DH" ] || { echo "debhelper (dh) is not installed"; exit 77; }
    [ -n "$DPKG_BUILDPACKAGE" ] || { echo "dpkg-buildpackage is not installed"; exit 77; }
    local compiler=()
    [ -n "${1:-}" ] && compiler=("CXX=$1")
    copy_source "$work/src"
    # The package build's own test run is left out: this suite runs the same
    # tests. A package build without nocheck runs them (debian/rules).
    (cd "$work/src" && env "${compiler[@]}" DEB_BUILD_OPTIONS="nocheck parallel=4" \
        "$DPKG_BUILDPACKAGE" -us -uc -b -Pnocheck >"$work/buildpackage.log" 2>&1) ||
        { tail -n 60 "$work/buildpackage.log" >&2; fail "dpkg-buildpackage -us -uc -b"; }
    local arch main dbg
    arch=$(dpkg --print-architecture)
    main=$work/tovrax_${VERSION}_$arch.deb
    dbg=$work/tovrax-dbgsym_${VERSION}_$arch.deb
    [ -f "$main" ] && [ -f "$dbg" ] ||
        fail "expected $(basename "$main") and $(basename "$dbg"), got: $(cd "$work" && ls ./*.deb)"
    check_control "$main" Package tovrax
    check_control "$main" Version "$VERSION"
    check_control "$main" Depends ""
    check_control "$dbg" Package tovrax-dbgsym
    check_control "$dbg" Depends "tovrax (= $VERSION)"
    check_control "$dbg" Auto-Built-Package debug-symbols
    [[ $(dpkg-deb -c "$dbg") == *' ./usr/bin/'* ]] && fail "the debug-symbols package holds the program"
    [[ $(dpkg-deb -c "$main") == *' ./usr/lib/debug/'* ]] && fail "the program's package holds a debug file"
    dpkg-deb -x "$main" "$work/root"
    dpkg-deb -x "$dbg" "$work/root"
}

# Whether a section of the ELF file $1 named $2 is compressed (flag C).
is_compressed() { "$READELF" -S -W "$1" | grep -E " $2 " | grep -Eq ' [A-Z]*C[A-Z]* +[0-9]+ +[0-9]+ +[0-9]+$'; }

case ${1:-} in
manual)
    page=$BUILD/doc/tovrax.1
    shows_version "$page" <"$page"
    [ -n "$GROFF$MANDOC" ] || { echo "neither groff nor mandoc is installed"; exit 77; }
    if [ -n "$GROFF" ]; then
        msgs=$("$GROFF" -ww -z -man "$page" 2>&1) || fail "groff: $msgs"
        [ -z "$msgs" ] || fail "groff: $msgs"
    fi
    if [ -n "$MANDOC" ]; then
        msgs=$("$MANDOC" -T lint -W warning "$page" 2>&1) || fail "mandoc: $msgs"
        [ -z "$msgs" ] || fail "mandoc: $msgs"
    fi
    ;;
install)
    prefix=$(install_tree)
    check_layout "$prefix"
    page=$prefix/share/man/man1/tovrax.1
    [ -f "$page" ] || fail "no manual page"
    shows_version "$page" <"$page"
    ;;
deb)
    root=$(deb_tree)
    check_layout "$root"
    check_deb_fields "$root"
    ;;
install-lines) check_lines "$(install_tree)" ;;
lintian)
    [ -n "$LINTIAN" ] || { echo "lintian is not installed"; exit 77; }
    deb_tree >/dev/null
    check_lintian "$work"/out/*.deb
    ;;
lintian-source)
    [ -n "$LINTIAN" ] || { echo "lintian is not installed"; exit 77; }
    [ -n "$DPKG_SOURCE" ] || { echo "dpkg-source is not installed"; exit 77; }
    copy_source "$work/src/tovrax"
    (cd "$work/src/tovrax" && "$DPKG_SOURCE" -b . >"$work/source.log" 2>&1) ||
        { cat "$work/source.log" >&2; fail "dpkg-source -b"; }
    dsc=$work/src/tovrax_$VERSION.dsc
    [ -f "$dsc" ] || fail "dpkg-source made no $(basename "$dsc")"
    # Told to fail on no finding, lintian exits non-zero only when it could
    # not check the package.
    findings=$("$LINTIAN" --fail-on none --tag-display-limit 0 "$dsc" 2>"$work/lintian.err") ||
        { cat "$work/lintian.err" >&2; fail "lintian could not check $(basename "$dsc")"; }
    echo "$findings"
    # Every binary in the tree is made from a source in it (the fuzz seeds
    # by tests/fuzz/seeds/make): none is prebuilt.
    for tag in source-is-missing source-contains-prebuilt-windows-binary source-contains-prebuilt-binary; do
        binaries=$(echo "$findings" | grep -E ": $tag( |\$)" || true)
        [ -z "$binaries" ] || fail "lintian: $binaries"
    done
    ;;
deb-lines) check_lines "$(deb_tree)" ;;
autopkgtest)
    # The package's own tests (debian/tests/control), each run as the test
    # runner runs it: the program from the unpacked package on PATH, a
    # directory of its own.
    root=$(deb_tree)
    tests=$(sed -n 's/^Tests: *//p' "$SOURCE/debian/tests/control")
    [ -n "$tests" ] || fail "debian/tests/control names no test"
    for t in $tests; do
        [ -x "$SOURCE/debian/tests/$t" ] || fail "debian/tests/$t is not an executable file"
        mkdir -p "$work/adt-$t" "$work/run-$t"
        if [ -n "$RUNNER" ]; then
            printf '#!/bin/sh\nexec %s %s "$@"\n' "$RUNNER" "$root/bin/tovrax" >"$work/run-$t/tovrax"
            chmod +x "$work/run-$t/tovrax"
            path=$work/run-$t
        else
            path=$root/bin
        fi
        AUTOPKGTEST_TMP=$work/adt-$t PATH="$path:$PATH" "$SOURCE/debian/tests/$t" >"$work/adt-$t.log" 2>&1 ||
            { cat "$work/adt-$t.log" >&2; fail "debian/tests/$t failed"; }
    done
    ;;
deb-reproducible)
    # Two cpack runs, seconds apart and without SOURCE_DATE_EPOCH in their
    # environment, make the same bytes: a package's times are the
    # changelog's, not the run's.
    for run in first second; do
        mkdir -p "$work/$run"
        (cd "$work/$run" && env -u SOURCE_DATE_EPOCH "$CPACK" -G DEB -B "$work/$run/out" \
            --config "$BUILD/CPackConfig.cmake" >"$work/$run/cpack.log") ||
            { cat "$work/$run/cpack.log" >&2; fail "cpack"; }
        [ "$run" = first ] && sleep 2
    done
    for deb in "$work"/first/out/*.deb; do
        cmp -s "$deb" "$work/second/out/$(basename "$deb")" || fail "$(basename "$deb") differs between two runs"
    done
    [ -n "$(ls "$work"/first/out/*.deb)" ] || fail "no packages"
    ;;
debian | debian-clang)
    if [ "$1" = debian-clang ]; then
        [ -n "$CLANGXX" ] || { echo "clang++ is not installed"; exit 77; }
        debian_packages "$CLANGXX"
    else
        debian_packages
    fi
    program=$work/root/usr/bin/tovrax
    [ -x "$program" ] || fail "no /usr/bin/tovrax in the package"
    has_section "$program" .debug_line && fail "the packaged program still holds its line information"
    check_pie "$program"
    debug=$(debug_path "$program" "$work/root/usr")
    [ -f "$debug" ] || fail "no debug file at ${debug#"$work/root"}"
    [ "$(build_id "$debug")" = "$(build_id "$program")" ] || fail "the debug file holds another build ID"
    is_compressed "$debug" .debug_info || is_compressed "$debug" .debug_line ||
        fail "the debug file's line information is not compressed"
    grep -q '^License: Expat$' "$work/root/usr/share/doc/tovrax/copyright" || fail "no Expat licence in copyright"
    [ -f "$work/root/usr/share/man/man1/tovrax.1.gz" ] || fail "no compressed manual page"
    if [ "$1" = debian-clang ]; then
        # The compiler was clang++, and its units are DWARF 4, which dh_dwz
        # has read (DWARF 5 stops it and the build).
        units=$("$READELF" --debug-dump=info "$debug" 2>/dev/null)
        [[ $(grep -m1 DW_AT_producer <<<"$units") == *clang* ]] || fail "the debug file is not clang++'s"
        versions=$(sed -n 's/^ *Version: *//p' <<<"$units" | sort -u | tr '\n' ' ')
        [ "$versions" = "4 " ] || fail "the debug file's units are DWARF $versions, not 4"
        grep -q '^ *dh_dwz' "$work/buildpackage.log" || fail "the package build ran no dh_dwz"
    fi
    check_answer "$program"
    expect_lines "$program" named "through debhelper's compressed build-ID debug file"
    if [ -n "$LINTIAN" ]; then
        check_lintian "$work"/*.deb
    else
        echo "lintian is not installed: the packages are not checked by it"
    fi
    ;;
*)
    echo "usage: $0 manual|install|deb|install-lines|deb-lines|lintian|lintian-source|debian|debian-clang" >&2
    exit 2
    ;;
esac
echo "ok"
