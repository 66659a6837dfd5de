#!/bin/sh
# Removes the users and groups that the office tests made (office.h), as
# root only: elsewhere none were made. Run by ctest after the last test
# that may use them, under the lock that their making takes.
[ "$(id -u)" = 0 ] || exit 0
exec 9>/tmp/autorate-office.lock
flock 9
# A user with a process is not removed: whatever a killed test left running
# as one of them (only the tests run as them) is ended first.
users=autorate-agent1,autorate-agent2,autorate-outsider
if pgrep -u "$users" >/dev/null 2>&1; then
    pkill -KILL -u "$users" 2>/dev/null
    tenths=0
    while pgrep -u "$users" >/dev/null 2>&1 && [ $tenths -lt 100 ]; do sleep 0.1; tenths=$((tenths + 1)); done
fi
for user in autorate-agent1 autorate-agent2 autorate-outsider; do
    if getent passwd "$user" >/dev/null; then userdel "$user" >/dev/null 2>&1; fi
done
for group in autorate-office autorate-outsider; do
    if getent group "$group" >/dev/null; then groupdel "$group" >/dev/null 2>&1; fi
done
exit 0
