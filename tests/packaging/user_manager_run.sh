#!/bin/sh
# user_manager_run.sh PACKAGE_ROOT WORK_DIR NOTICE_RECORDER
# The evening update as a Debian user gets it: the unpacked package laid over /usr, a test user
# in dialout, a real `systemd --user` manager with its session bus, the panel emulator on a pty
# and the data service on 127.0.0.1; `quib --schedule on`, then the service started by the
# manager, once with the service up and once with it down. Everything happens in private mount
# and pid namespaces (nothing of the machine is changed but a cgroup, removed at the end), so
# every process it starts ends with its pid 1. Exit 77 with one line where the machine cannot.
set -eu
PKG=$1
WORK=$2
RECORDER=$3

skip() {
    echo "user manager test skipped: $*"
    exit 77
}

if [ "${QUIB_UM_INSIDE:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root (to start a user manager for a test user)"
    for tool in unshare setpriv /lib/systemd/systemd /lib/systemd/systemd-journald dbus-daemon; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
    done
    [ -f /usr/lib/systemd/user/dbus.socket ] || skip "no dbus.socket user unit (Debian package dbus-user-session)"
    [ -x "$PKG/usr/bin/quib" ] || { echo "no unpacked package in $PKG"; exit 1; }
    rm -rf "$WORK"
    mkdir -p "$WORK"
    unshare --mount --propagation private true 2>/dev/null || skip "unshare --mount is not allowed here"
    # Those of a run that was killed before it could remove them (older ones only: a run side by
    # side may be filling a new one).
    for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do
        find "$hierarchy" -maxdepth 1 -name 'quib-umtest-*' -type d -mmin +10 -exec sh -c \
            'find "$1" -depth -type d -exec rmdir {} + 2>/dev/null' stale {} \; 2>/dev/null || true
    done
    # The user's cgroups; removed here once every process of the namespace has ended.
    QUIB_UM_CGROUP=quib-umtest-$$-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
    export QUIB_UM_INSIDE=1 QUIB_UM_CGROUP
    rc=0
    unshare --mount --propagation private --pid --fork --kill-child --mount-proc "$0" "$@" || rc=$?
    # The processes the namespace's end killed may take a moment to leave them.
    for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do
        for _ in $(seq 50); do
            [ -d "$hierarchy/$QUIB_UM_CGROUP" ] || break
            find "$hierarchy/$QUIB_UM_CGROUP" -depth -type d -exec rmdir {} + 2>/dev/null || sleep 0.1
        done
        [ ! -d "$hierarchy/$QUIB_UM_CGROUP" ] || echo "left behind: $hierarchy/$QUIB_UM_CGROUP"
    done
    exit $rc
fi

# --- inside: pid 1 of a pid namespace of its own ---------------------------------------
NAME=quib-umtest
# A uid of no account of the machine; random, so that runs side by side do not share it.
while :; do
    U=$((61000 + $(od -An -N2 -tu2 /dev/urandom) % 4000))
    getent passwd "$U" >/dev/null || getent group "$U" >/dev/null || break
done

G=$U
HOMEDIR=/home/$NAME
RT=/run/user/$U
CG=$QUIB_UM_CGROUP
fail() {
    echo "FAIL: $*"
    as_user systemctl --user status --no-pager --full quib-update.service 2>&1 | tail -n 30 || true
    [ -f "$WORK/journal.txt" ] || journal | grep -v " kernel: " >"$WORK/journal.txt" 2>&1 || true
    echo "--- journal of the user manager (last 40 lines) ---"
    tail -n 40 "$WORK/journal.txt" || true
    exit 1
}

# The sanitizer lane's settings go along to what runs as the user (its reports go to the lane's
# folder); a sanitizer build of the package is what then runs.
sanitizers=""
for var in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    eval "value=\${$var:-}"
    [ -n "$value" ] && sanitizers="$sanitizers $var=$value"
done
as_user() {
    # shellcheck disable=SC2086 # the settings hold no blanks
    setpriv --reuid="$U" --regid="$G" --init-groups env -i HOME="$HOMEDIR" USER="$NAME" LOGNAME="$NAME" \
        PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RT" DBUS_SESSION_BUS_ADDRESS="unix:path=$RT/bus" $sanitizers "$@"
}
journal() { journalctl -D /run/log/journal --no-pager -o short-monotonic "$@"; }

# The package as dpkg would lay it out (it has no maintainer scripts).
mount -t overlay overlay -o "lowerdir=$PKG/usr:/usr" /usr
# The user, in dialout, in this namespace's passwd and group only.
sed "/^$NAME:/d" /etc/passwd >"$WORK/passwd"
echo "$NAME:x:$U:$G:Quib test:$HOMEDIR:/bin/sh" >>"$WORK/passwd"
sed -e "/^$NAME:/d" -e "s/^\(dialout:[^:]*:[^:]*:\)\(.\)/\1$NAME,\2/" -e "s/^\(dialout:[^:]*:[^:]*:\)$/\1$NAME/" \
    /etc/group >"$WORK/group"
echo "$NAME:x:$G:" >>"$WORK/group"
mount --bind "$WORK/passwd" /etc/passwd
mount --bind "$WORK/group" /etc/group
id "$NAME" | grep -q '(dialout)' || fail "the test user is not in dialout: $(id "$NAME")"
mount -t tmpfs -o mode=0755 tmpfs /home
mkdir -p "$HOMEDIR"
chown "$U:$G" "$HOMEDIR"

# /run as on a Debian system: a mount of its own, with systemd's, the journal's and the
# user's runtime folders fresh.
mount --bind /run /run
mount -t tmpfs -o mode=0755 tmpfs /run/systemd
mkdir -p /run/systemd/system /run/systemd/journal /run/user
mkdir -m 0700 /run/systemd/unit-root
mount -t tmpfs -o mode=0755 tmpfs /run/log
mount -t tmpfs -o mode=2755 tmpfs /var/log/journal
mkdir -p "$RT"
mount -t tmpfs -o "mode=0700,uid=$U,gid=$G" tmpfs "$RT"

/lib/systemd/systemd-journald >"$WORK/journald.log" 2>&1 &
for _ in $(seq 100); do [ -S /run/systemd/journal/stdout ] && break; sleep 0.05; done
[ -S /run/systemd/journal/stdout ] || fail "journald did not start: $(cat "$WORK/journald.log")"

# A cgroup the user owns, as logind would give it, in each hierarchy the machine has.
for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified; do
    [ -d "$hierarchy" ] || continue
    mkdir "$hierarchy/$CG"
    chown -R "$U:$G" "$hierarchy/$CG"
done
if [ ! -d /sys/fs/cgroup/systemd ] && [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    mkdir "/sys/fs/cgroup/$CG"
    chown -R "$U:$G" "/sys/fs/cgroup/$CG"
fi
CG="$CG" sh -c 'for h in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do
                    [ -d "$h/$CG" ] && echo $$ >"$h/$CG/cgroup.procs"; done
                exec "$@"' manager \
    setpriv --reuid="$U" --regid="$G" --init-groups env -i HOME="$HOMEDIR" USER="$NAME" LOGNAME="$NAME" \
    XDG_RUNTIME_DIR="$RT" /lib/systemd/systemd --user >"$WORK/manager.log" 2>&1 &
for _ in $(seq 200); do [ -S "$RT/systemd/private" ] && break; sleep 0.05; done
state=$(as_user timeout 60 systemctl --user is-system-running --wait 2>&1) || true
case $state in
running | degraded) ;;
*) fail "the user manager did not start ($state): $(tail -n 20 "$WORK/manager.log")" ;;
esac
echo "user manager running for $NAME (uid $U)"
if [ -n "$sanitizers" ]; then
    # In the unit's sandbox the system call filter stops LeakSanitizer's tracer (the run would
    # spin until its time-out) and the private /tmp hides the reports' folder: there the run
    # has the other checks, which report to the journal.
    as_user systemctl --user set-environment ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

# The panel on a pty the user reaches only through dialout, as a USB adapter's node.
quib-panel-emulator --quiet --lotto-draw 032/14/03 --supe-draw 032/14/03 --transcript "$WORK/transcript.txt" \
    --save-state "$WORK/panel.json" >"$WORK/emulator.out" 2>&1 &
for _ in $(seq 200); do grep -q '^PTY ' "$WORK/emulator.out" && break; sleep 0.05; done
PTY=$(sed -n 's/^PTY //p' "$WORK/emulator.out")
[ -n "$PTY" ] || fail "the panel emulator did not start: $(cat "$WORK/emulator.out")"
chown root:dialout "$PTY"
chmod 0660 "$PTY"

start_service() {
    quib-data-service --data /usr/share/quib/sample-data --port 0 --log "$WORK/requests.log" \
        >"$WORK/service.out" 2>&1 &
    SERVICE=$!
    for _ in $(seq 200); do grep -q '^PORT ' "$WORK/service.out" && break; sleep 0.05; done
    PORT=$(sed -n 's/^PORT //p' "$WORK/service.out")
    [ -n "$PORT" ] || fail "the data service did not start: $(cat "$WORK/service.out")"
}
start_service

# The user's settings: the panel remembered on COM3, every other port pointing at nothing.
mkdir -p "$HOMEDIR/.config/Quib"
{
    printf '[Settings]\nCOMport=3\nAddrPanel=L\nServiceBase=http://127.0.0.1:%s/lotto\n[Ports]\n' "$PORT"
    for n in 1 2 4 5 6 7 8 9 10 11 12 13 14 15; do echo "COM$n=$HOMEDIR/absent-COM$n"; done
    echo "COM3=$PTY"
} >"$HOMEDIR/.config/Quib/Quib.conf"
chown -R "$U:$G" "$HOMEDIR/.config"

# A notification service of the test's own on the user's session bus (dbus.socket starts it).
as_user "$RECORDER" >"$WORK/notices.txt" 2>"$WORK/recorder.err" &
for _ in $(seq 200); do grep -q '^READY' "$WORK/notices.txt" && break; sleep 0.05; done
grep -q '^READY' "$WORK/notices.txt" || fail "no notification service on the session bus: $(cat "$WORK/recorder.err")"

# What the runs' sandbox is, seen from a command of the unit's own (a drop-in adds it after the run).
mkdir -p "$HOMEDIR/.config/systemd/user/quib-update.service.d"
printf '[Service]\nExecStartPost=/bin/sh -c "cat /proc/self/mountinfo /proc/self/status >%%h/sandbox.txt"\n' \
    >"$HOMEDIR/.config/systemd/user/quib-update.service.d/probe.conf"
chown -R "$U:$G" "$HOMEDIR/.config"

out=$(as_user quib --schedule on 2>&1) || fail "quib --schedule on: $out"
[ "$out" = "Aggiornamento automatico attivato: ogni sera dalle 20:30 alle 23:30." ] || fail "quib --schedule on said: $out"
[ "$(as_user systemctl --user is-active quib-update.timer)" = active ] || fail "the timer is not active"

show() { as_user systemctl --user show -p "$1" --value quib-update.service; }

# A good run, started by the manager as the timer would.
as_user timeout 120 systemctl --user start quib-update.service || fail "systemctl --user start (service up) failed"
[ "$(show Result)" = success ] || fail "the run's result is $(show Result), status $(show ExecMainStatus)"
# The sample's draws 033 of 16/03, the Lotto draw row and the Superenalotto data command.
grep -qx 'SLWD 033 16 03 E' "$WORK/transcript.txt" && grep -q '^SJW N0 0331603' "$WORK/transcript.txt" ||
    fail "the panel did not get the draws: $(cat "$WORK/transcript.txt")"
echo "a good run: success, $(wc -l <"$WORK/transcript.txt") commands on the panel"
# The sandbox is there: /usr read-only, the lock folder writable, no new privileges, a system
# call filter, a private /tmp.
sandbox=$HOMEDIR/sandbox.txt
grep -q ' /usr ro,' "$sandbox" || fail "the run's /usr is not read-only: $(grep ' /usr ' "$sandbox")"
grep -q ' /run/lock rw,' "$sandbox" || fail "the run cannot write /run/lock: $(grep ' /run' "$sandbox")"
grep -q ' /tmp rw,' "$sandbox" || fail "the run has no /tmp of its own"
grep -q '^NoNewPrivs:[[:space:]]*1' "$sandbox" && grep -q '^Seccomp:[[:space:]]*2' "$sandbox" ||
    fail "the run has no system call filter: $(grep -E 'NoNewPrivs|Seccomp' "$sandbox")"
notices() { tail -n +2 "$WORK/notices.txt"; } # after READY
[ -z "$(notices)" ] || fail "a notification where all went well: $(notices)"

# The data service down: the run fails, says so on the session bus, and the record keeps it.
kill -9 "$SERVICE"
wait "$SERVICE" 2>/dev/null || true
rm "$WORK/transcript.txt"
if as_user timeout 120 systemctl --user start quib-update.service 2>/dev/null; then
    fail "systemctl --user start succeeded with the data service down"
fi
[ "$(show Result)" = exit-code ] && [ "$(show ExecMainStatus)" = 1 ] ||
    fail "the failed run's result is $(show Result), status $(show ExecMainStatus)"
for _ in $(seq 100); do [ -n "$(notices)" ] && break; sleep 0.05; done
notice=$(notices)
expected="$(printf '\tQuib\tAggiornamento del pannello non riuscito\tAggiornamento incompleto: ')"
case $notice in
"0 "*"$expected"*) ;;
*) fail "the failed run's notification: '$notice'" ;;
esac
# The verdict in the journal as a warning, the rest of the progress log as information.
journal -p warning -o cat | grep -q '^Aggiornamento incompleto: ' ||
    fail "no verdict at warning priority in the journal: $(journal -p warning -o cat | tail -n 5)"
journal -p warning -o cat | grep -q '^Fine aggiornamento pannello' &&
    fail "the progress log went to the journal as warnings"
# A second failed run takes the first one's place on the desktop.
as_user timeout 120 systemctl --user start quib-update.service 2>/dev/null && fail "the second failed run succeeded"
for _ in $(seq 100); do [ "$(notices | wc -l)" -ge 2 ] && break; sleep 0.05; done
first_id=$(notices | sed -n 1p | cut -d' ' -f2 | cut -f1)
second=$(notices | sed -n 2p)
[ "${second%% *}" = "$first_id" ] ||
    fail "the second failed run's notification does not replace the first (id $first_id): $(notices)"
status=$(as_user quib --status 2>&1) && fail "quib --status exits 0 after a failed run: $status"
echo "$status" | grep -q '^Non scritti: Lotto (errore 1: Connection refused)' ||
    fail "quib --status does not show the failed automatic run: $status"
echo "a failed run: exit code 1, notified: ${notice#* }"
if [ -n "$sanitizers" ] && journal -o cat | grep -E 'ERROR: AddressSanitizer|runtime error:' >&2; then
    fail "a sanitizer report from the unit's runs"
fi

# The switch as the manager tells it, and nothing notified from a script.
for step in "status:Aggiornamento automatico attivo: ogni sera dalle 20:30 alle 23:30." \
    "off:Aggiornamento automatico disattivato." "status:Aggiornamento automatico non attivo."; do
    out=$(as_user quib --schedule "${step%%:*}" 2>&1) || fail "quib --schedule ${step%%:*}: $out"
    [ "$out" = "${step#*:}" ] || fail "quib --schedule ${step%%:*} said: $out"
done
[ "$(notices | wc -l)" -eq 2 ] || fail "quib --schedule notified from a script: $(notices | tail -n +3)"
# A switch the manager refuses: its reason, and the state it is left in.
as_user systemctl --user mask quib-update.timer 2>/dev/null
out=$(as_user quib --schedule on 2>&1) && fail "quib --schedule on of a masked timer exits 0: $out"
case $out in
"quib: Impossibile attivare l'aggiornamento automatico: Failed to enable unit: "*"masked. Ora: Aggiornamento automatico non attivo.") ;;
*) fail "quib --schedule on of a masked timer said: $out" ;;
esac
echo "$status"
