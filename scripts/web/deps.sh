#!/usr/bin/env bash
# Builds the C libraries the browser build links (SDL2, SDL2_image, freetype, SDL2_ttf,
# libsamplerate, mpg123, nettle, nlohmann-json, aubio) for WebAssembly from Debian's own source
# packages, into a cache outside the checkout keyed by their versions, the compiler's and this
# script's. A second run with the same key does nothing. Prints the prefix on its last line.
#   VELMORA_WEB_CACHE  the cache folder (default ~/.cache/velmora-web)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${VELMORA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-web}
jobs=${VELMORA_JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
SOURCES=(libsdl2 libsdl2-image freetype libsdl2-ttf libsamplerate0 mpg123 nettle nlohmann-json3 aubio)

bash "$here/deb-src.sh" >&2
mkdir -p "$cache/sources"
# The source package versions apt would fetch now, one .dsc name each.
dscs=()
for p in "${SOURCES[@]}"; do
  d=$(apt-get source --print-uris -qq "$p" | grep -o "[^ ]*\.dsc" | tail -1)
  [[ -n $d ]] || { echo "web deps: no source package $p" >&2; exit 1; }
  dscs+=("$d")
done
emver=$(emcc --version | sed -n 1p)
key=$( (printf '%s\n' "${dscs[@]}" "$emver"; cat "$here/deps.sh") | sha256sum | cut -c1-16)
prefix="$cache/$key"
if [[ -f $prefix/.done ]]; then echo "$prefix"; exit 0; fi

start=$(date +%s)
echo "web deps: building into $prefix (${dscs[*]})" >&2
rm -rf "$prefix" && mkdir -p "$prefix"/{include,lib} "$cache/work"
work=$(mktemp -d "$cache/work/build.XXXX")
trap 'rm -rf "$work"' EXIT
cd "$cache/sources"
for p in "${SOURCES[@]}"; do
  # Only the original tarball is needed; a missing Debian part is not an error.
  apt-get source --download-only -qq "$p" >/dev/null 2>&1 || true
done
unpack() {   # unpack NAME-PATTERN: the original tarball of a package into $work, prints the folder
  local tarball
  tarball=$(ls "$cache/sources"/$1.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)
  [[ -n $tarball ]] || { echo "web deps: no original tarball for $1" >&2; exit 1; }
  mkdir -p "$work/$2" && tar -xf "$tarball" -C "$work/$2" --strip-components=1
  echo "$work/$2"
}
FLAGS="-O2 -pthread"
cm() {   # cm SRC [cmake options]: configure, build and install one CMake project
  local src=$1; shift
  emcmake cmake -S "$src" -B "$src/_b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" "$@" >"$src/_configure.log" 2>&1 ||
    { tail -40 "$src/_configure.log" >&2; exit 1; }
  cmake --build "$src/_b" -j "$jobs" >"$src/_build.log" 2>&1 || { tail -40 "$src/_build.log" >&2; exit 1; }
  cmake --install "$src/_b" >/dev/null
}

# SDL2: configured without -pthread (its checks crawl with it), which is then added to the
# generated flags; the threads back end is chosen by SDL_PTHREADS.
s=$(unpack 'libsdl2_*' sdl2)
FLAGS="-O2" cm "$s" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON -DSDL_THREADS=ON
cmake "$s/_b" -DCMAKE_C_FLAGS="$FLAGS" >/dev/null
cmake --build "$s/_b" -j "$jobs" >"$s/_build.log" 2>&1 || { tail -40 "$s/_build.log" >&2; exit 1; }
cmake --install "$s/_b" >/dev/null
echo "web deps: SDL2 done ($(($(date +%s) - start)) s)" >&2

s=$(unpack 'freetype_*+dfsg' freetype)
cm "$s" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_ZLIB=ON

s=$(unpack 'libsdl2-ttf_*' sdl2ttf)
cm "$s" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
  -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"

s=$(unpack 'libsdl2-image_*' sdl2image)
cm "$s" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
  -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"

s=$(unpack 'libsamplerate_*' samplerate)
cm "$s" -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON

# mpg123's configure does not know the wasm host; a generic 32-bit one with the plain C decoder does.
s=$(unpack 'mpg123_*' mpg123)
(cd "$s" && CFLAGS="$FLAGS" emconfigure ./configure --host=i686-pc-linux-gnu --with-cpu=generic_fpu \
   --prefix="$prefix" --disable-shared --enable-static --disable-components --enable-libmpg123 \
   >_configure.log 2>&1 || { tail -40 _configure.log >&2; exit 1; }
 emmake make -j "$jobs" >_build.log 2>&1 && emmake make install >/dev/null 2>&1 || { tail -40 _build.log >&2; exit 1; })

s=$(unpack 'nettle_*' nettle)
(cd "$s" && CFLAGS="$FLAGS" emconfigure ./configure --host=i686-pc-linux-gnu --prefix="$prefix" \
   --disable-assembler --enable-mini-gmp --disable-shared --disable-documentation --disable-openssl \
   >_configure.log 2>&1 || { tail -40 _configure.log >&2; exit 1; }
 emmake make -j "$jobs" libnettle.a libhogweed.a >_build.log 2>&1 || { tail -40 _build.log >&2; exit 1; }
 emmake make install-headers install-static >/dev/null 2>&1 || { echo "web deps: nettle install failed" >&2; exit 1; })

s=$(unpack 'nlohmann-json3_*' json)
cp -r "$s/single_include/nlohmann" "$prefix/include/"

# aubio: its C sources compiled directly, without the file readers (the game hands it samples).
s=$(unpack 'aubio_*' aubio)
mkdir -p "$prefix/include/aubio" "$s/_o"
(cd "$s/src" && find . -name '*.h' -not -path './io/*' -exec cp --parents {} "$prefix/include/aubio/" \;
 cp -r io "$prefix/include/aubio/" 2>/dev/null || true)
objs=()
while IFS= read -r c; do
  o="$s/_o/$(echo "${c#./}" | tr / _).o"
  emcc $FLAGS -DHAVE_STDLIB_H -DHAVE_STDIO_H -DHAVE_MATH_H -DHAVE_STRING_H -DHAVE_LIMITS_H -DHAVE_STDARG_H \
    -DHAVE_C99_VARARGS_MACROS -I"$s/src" -c "$s/src/$c" -o "$o" &
  objs+=("$o")
  while (($(jobs -r | wc -l) >= jobs)); do wait -n; done
done < <(cd "$s/src" && find . -name '*.c' -not -path './io/*' | sort)
wait
emar rcs "$prefix/lib/libaubio.a" "${objs[@]}"

echo "web deps: done in $(($(date +%s) - start)) s" >&2
echo "$(($(date +%s) - start))" >"$prefix/.seconds"
touch "$prefix/.done"
echo "$prefix"
