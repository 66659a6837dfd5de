#!/bin/sh
# Removes the users and groups that the office tests made (office.h), as
# root only: elsewhere none were made. Run by ctest after the last test
# that may use them, under the lock that their making takes.
[ "$(id -u)" = 0 ] || exit 0
exec 9>/tmp/autorate-office.lock
flock 9
for user in autorate-agent1 autorate-agent2 autorate-outsider; do
    if getent passwd "$user" >/dev/null; then userdel "$user" >/dev/null 2>&1; fi
done
for group in autorate-office autorate-outsider; do
    if getent group "$group" >/dev/null; then groupdel "$group" >/dev/null 2>&1; fi
done
exit 0
