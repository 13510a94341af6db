#!/usr/bin/env bash
# The look sheet: every screen and overlay of the game pictured headless at the phone sizes, one
# PNG per screen and size (OUT/<size>/<screen>.png) and a contact sheet per size
# (OUT/sheet-<size>.png, the screens in a grid with their names). Look at it before and after
# every change that shows.
#
#   bash scripts/looksheet.sh [OUT]            # OUT defaults to build/looksheet
#   LOOKSHEET_SIZES="1080x1920" bash scripts/looksheet.sh /tmp/ls     # fewer sizes
#   LOOKSHEET_ONLY="pause revive" bash scripts/looksheet.sh /tmp/ls   # some screens only
#
# Each picture is its own game (its own data folder) started with the command line a player's
# way there takes: --open, --script taps by object name, --play, --save, --advert. They run side
# by side, as many as there are cores (LOOKSHEET_JOBS).
#
# Other builds add their sizes through LOOKSHEET_SHOOTERS: space-separated SIZE=COMMAND pairs,
# each COMMAND run as `COMMAND --size SIZE --screenshot FILE.png [game options...]` with the same
# options as the desktop game gets (the browser build: LOOKSHEET_SHOOTERS="390x844=tools/web/shoot.sh").
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${1:-build/looksheet}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
GAME=${VELMORA:-$ROOT/build/velmora}
SIZES=${LOOKSHEET_SIZES:-"720x1280 1080x1920 1080x2340"}
JOBS=${LOOKSHEET_JOBS:-$(nproc)}
ONLY=${LOOKSHEET_ONLY:-}

if [[ ! -x $GAME ]]; then
  bash scripts/build.sh
fi
if ! command -v montage >/dev/null; then
  bash scripts/setup.sh
fi

WORK=$OUT/.work
rm -rf "$WORK"
mkdir -p "$WORK"
started=$(date +%s)

HOME_SCREENS="--open CommonPanel --open MainPanel"

# A save record to start from: the fields given on top of a new player's record.
save_with() {   # FILE JSON-FIELDS
  cat >"$1" <<EOF
{"lastSongId": 1045, "sceneId": 1, "playerId": 1, "playGameCount": 0, "vibrate": 1, "sound": 1, "music": 1,
 "totalGold": 0, "totalDiamond": 0, "playerList": [1], "sceneList": [], "songList": [], "newPlayer": 1,
 "levelCount": 0, "luckPanelState": 0, "signTimestamp": 0, "signDay": 0, "openSignTimestamp": 0,
 "collectList": [], "rateState": 0, "rateTimestamp": 0, "rotateTimestamp": 0${2:+, $2}}
EOF
}

# The screens, in sheet order: screen NAME FRAMES "GAME OPTIONS" "SCRIPT" (script lines by ';').
# W and H are the screen's pixels, for the few gestures that need a place.
recipes() {
  local W=$1 H=$2 x=$(($1 / 2))
  local up="down $x $((H * 3 / 4)); @F+1 move $x $((H * 3 / 5)); @F+2 move $x $((H * 2 / 5)); @F+3 move $x $((H / 4)); @F+4 up $x $((H / 4))"
  screen loading 200 "" ""
  screen home 120 "$HOME_SCREENS" ""
  screen song-list 150 "$HOME_SCREENS" "60 tap SongBtn"
  screen song-list-bottom 600 "$HOME_SCREENS" "60 tap SongBtn; $(flick 120 "$up"); $(flick 160 "$up"); $(flick 200 "$up"); $(flick 240 "$up")"
  screen song-list-hot 150 "$HOME_SCREENS" "60 tap SongBtn; 100 tap HotBtn"
  screen song-list-favourites 150 "$HOME_SCREENS" "60 tap SongBtn; 100 tap Game/UIRoot/FirstLayer/SongPanel/Tabs/CollectBtn"
  screen song-card 300 "$HOME_SCREENS" "60 tap Piano"
  screen run 1200 "--play 1045 --autoplay" ""
  screen pause 960 "--play 1045 --autoplay" "900 key Space"
  screen countdown 1000 "--play 1045 --autoplay" "900 key Space; 950 tap CloseBtn"
  screen run-settings 1000 "--play 1045 --autoplay" "900 key Space; 950 tap SettingBtn"
  screen death 1500 "--play 1045" ""
  screen death-short-of-gold 1560 "--play 1045" "1500 tap GoldBtn"
  screen revive 1600 "--play 1045 --save @gold500" "1500 tap GoldBtn"
  screen results-0 1700 "--play 1045" "1500 tap CloseBtn"
  screen results-1 2500 "--play 1045 --autoplay" "2200 key Space; 2260 tap YesBtn"
  screen results-2 4300 "--play 1045 --autoplay" "4000 key Space; 4060 tap YesBtn"
  screen results-3 6000 "--play 1045 --autoplay" ""
  screen sign-in-day-1 150 "$HOME_SCREENS --open SignPanel" ""
  screen sign-in-day-7 150 "$HOME_SCREENS --open SignPanel --save @day7" ""
  screen wheel 150 "$HOME_SCREENS --open LuckPanel" ""
  screen wheel-spun 1200 "$HOME_SCREENS --open LuckPanel" "100 tap LotterBtn"
  screen shop 150 "$HOME_SCREENS" "60 tap ShopBtn"
  screen shortage-offer 150 "$HOME_SCREENS --open LackPanel" ""
  screen settings 150 "$HOME_SCREENS" "60 tap SettingBtn"
  screen rating 150 "$HOME_SCREENS --open RatePanel" ""
  screen tip 60 "$HOME_SCREENS --tip 金币不足" ""
  screen waiting 120 "$HOME_SCREENS --open WaitingPanel" ""
  screen download 120 "$HOME_SCREENS --open DownLoadPanel" ""
  screen advert-banner 200 "$HOME_SCREENS --advert banner" ""
  screen advert-video 200 "$HOME_SCREENS --advert video" ""
  screen advert-interstitial 200 "$HOME_SCREENS --advert interstitial" ""
  screen advert-splash 200 "$HOME_SCREENS --advert splash" ""
}

# A gesture whose lines say @F+k: the frames counted from FRAME.
flick() {   # FRAME "LINE; @F+1 LINE; ..."
  local f=$1 out="" part
  IFS=';' read -ra parts <<<"$2"
  for part in "${parts[@]}"; do
    part=${part# }
    if [[ $part == @F+* ]]; then
      local k=${part%% *}
      k=${k#@F+}
      out+="$((f + k)) ${part#* }; "
    else
      out+="$f $part; "
    fi
  done
  echo "${out%; }"
}

ORDER=()
# Writes the job of one screen at one size into the job list.
screen() {   # NAME FRAMES OPTIONS SCRIPT   (uses SIZE, SHOOTER)
  local name=$1 frames=$2 options=$3 script=$4
  if [[ -n $ONLY && " $ONLY " != *" $name "* ]]; then return; fi
  [[ $SIZE == "${FIRST_SIZE}" ]] && ORDER+=("$name")
  local dir=$WORK/$SIZE/$name
  mkdir -p "$dir"
  local args=(--headless --size "$SIZE" --frames "$frames" --data-dir "$dir/data" --log "$dir/log"
              --screenshot "$OUT/$SIZE/$name.png")
  local opt
  read -ra opts <<<"$options"
  for opt in "${opts[@]}"; do
    case $opt in
      @gold500) save_with "$dir/save.json" '"totalGold": 500'; opt=$dir/save.json ;;
      @day7) save_with "$dir/save.json" '"signDay": 6, "signTimestamp": 86400, "openSignTimestamp": 86400'; opt=$dir/save.json ;;
    esac
    args+=("$opt")
  done
  if [[ -n $script ]]; then
    tr ';' '\n' <<<"$script" | sed 's/^ *//' >"$dir/script"
    args+=(--script "$dir/script")
  fi
  printf '%s\0' "$SHOOTER" "${args[@]}" >"$dir/job"
  echo "$dir" >>"$WORK/jobs"
}

FIRST_SIZE=${SIZES%% *}
ALL_SIZES=()
for SIZE in $SIZES; do
  SHOOTER=$GAME
  mkdir -p "$OUT/$SIZE"
  recipes "${SIZE%x*}" "${SIZE#*x}"
  ALL_SIZES+=("$SIZE")
done
for pair in ${LOOKSHEET_SHOOTERS:-}; do
  SIZE=${pair%%=*}
  SHOOTER=${pair#*=}
  mkdir -p "$OUT/$SIZE"
  recipes "${SIZE%x*}" "${SIZE#*x}"
  ALL_SIZES+=("$SIZE")
done

# One game per picture, side by side.
run_job() {
  local dir=$1
  local -a cmd
  mapfile -d '' cmd <"$dir/job"
  if ! "${cmd[@]}" >"$dir/out" 2>&1; then
    echo "looksheet: ${dir#"$WORK"/} failed (exit $?), see $dir/out" >&2
    return 0
  fi
}
export -f run_job
export WORK
xargs -a "$WORK/jobs" -d '\n' -P "$JOBS" -I{} bash -c 'run_job "$1"' _ {}

missing=0
FONT=$(fc-match -f '%{file}' 'Noto Sans CJK SC:bold')
for SIZE in "${ALL_SIZES[@]}"; do
  files=()
  for name in "${ORDER[@]}"; do
    png=$OUT/$SIZE/$name.png
    if [[ -f $png ]]; then
      files+=(-label "$name" "$png")
    else
      echo "looksheet: no picture of $name at $SIZE" >&2
      missing=$((missing + 1))
    fi
  done
  w=${SIZE%x*}
  montage "${files[@]}" -tile 8x -geometry "$((w * 270 / 1080))x+12+12" -background "#101018" -fill "#e8ecff" -font "$FONT" \
    -pointsize "$((w * 22 / 1080 + 4))" "$OUT/sheet-$SIZE.png"
done
echo "looksheet: ${#ORDER[@]} screens at ${ALL_SIZES[*]} in $(($(date +%s) - started)) s, sheets in $OUT/sheet-*.png"
[[ $missing -eq 0 ]]
