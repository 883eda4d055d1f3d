# Shared by the checks that run inside a test root (first-use.sh, wayland.sh):
# sourced after `here`, `root` and `check` (the name failures carry) are set.
inside() { "$here/scripts/testroot.sh" run "$root" "$@"; }
failed=0
# Prints what a step showed and checks that it holds the line expected.
step() {
  local expected="$1" shown
  shift
  shown="$("$@" 2>&1)" || true
  echo "$shown"
  if ! grep -qxF -- "$expected" <<<"$shown"; then
    echo "$check: FAILED: no line \"$expected\"" >&2
    failed=1
  fi
}
