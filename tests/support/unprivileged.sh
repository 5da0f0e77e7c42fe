#!/bin/sh
# Runs a test program as the unprivileged user nobody when the tests run as
# root (as CI runs them), else as the user running the tests: what root may
# always do must not hide what a user may not. Skipped (77) when nobody may
# not run the program where it lies.
if [ "$(id -u)" != 0 ]; then exec "$@"; fi
as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
if ! $as_nobody test -x "$1"; then
  echo "nobody may not run $1 where it lies"
  exit 77
fi
exec $as_nobody "$@"
