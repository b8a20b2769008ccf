#!/bin/sh
# Stands in for the menu helper program and the browser application in the plug-in's tests.
# Records how it was started (arguments, the environment it was given, its process id and what
# its descriptors name, the files of the shared System folder and of the user's own folder
# below it it found, a copy of "preset.qivi"), then answers as the test asked through
# files in $VELQUIN_ROOT/standin:
#   answer-to    the answer file's name ("sel.qivo" or "preset.qivo"); none: no answer
#   answer       the answer's bytes
#   answer-to.N, answer.N   the same for the N-th run only
#   answer-link  present: the answer is planted as a symbolic link to the bytes instead
#   answer-old   present: the answer's time is set far in the past
#   answer-echo  present: "sel.qivo" answers the second argument, after a short wait
#   hang         present: it never answers (it sleeps until it is ended)
#   exit-status  its exit status after answering (default 0)
# It also stands in for the desktop opener "xdg-open", which its callers do not wait for:
# "finished" holds the number of the last run that ended.
state="$VELQUIN_ROOT/standin"
system="$VELQUIN_ROOT/Users/Shared/Velquin/Tavelline/System"
exchange="$system/user-$(/usr/bin/id -u)"
call=$(($(/bin/cat "$state/calls" 2>/dev/null || echo 0) + 1))
echo "$call" > "$state/calls"
# The number of the last run that finished, for callers that do not wait for their helper (the
# desktop opener).
trap 'echo "$call" > "$state/finished"' EXIT
# Another user's name in its place: the private folder the programs take instead.
if [ -L "$exchange" ] || [ ! -d "$exchange" ] || [ ! -O "$exchange" ]; then
    [ -e "$exchange" ] || [ -L "$exchange" ] && exchange="$XDG_RUNTIME_DIR/velquin-tavelline"
fi
printf '%s\n' "$0" "$@" > "$state/args"
line="$0"
for argument in "$@"; do
    line="$line	$argument"
done
printf '%s\n' "$line" >> "$state/runs"
/bin/cat "/proc/$$/environ" > "$state/env"
# Put in place whole: a test that acts as soon as the file is there must find the number in it.
echo "$$" > "$state/pid.part"
/bin/mv "$state/pid.part" "$state/pid"
for descriptor in /proc/$$/fd/*; do
    /bin/readlink "$descriptor"
done > "$state/descriptors"
: > "$state/found"
for file in "$system"/* "$exchange"/*; do
    if [ -f "$file" ] || [ -L "$file" ]; then
        printf '%s\n' "${file#"$system"/}" >> "$state/found"
    fi
done
/bin/rm -f "$state/qivi" "$state/qivi-mode"
if [ -f "$exchange/preset.qivi" ]; then
    /bin/cat "$exchange/preset.qivi" > "$state/qivi"
    /usr/bin/stat -c %a "$exchange/preset.qivi" > "$state/qivi-mode"
fi
if [ -f "$state/hang" ]; then
    exec /bin/sleep 60
fi
if [ -f "$state/answer-echo" ]; then
    # Answers a moment later with its second argument, as a user choosing in a menu would.
    /bin/sleep 0.02
    printf '%s\000' "$2" > "$exchange/sel.qivo"
    exit 0
fi
answer="$state/answer"
answerto="$state/answer-to"
if [ -f "$state/answer-to.$call" ]; then
    answer="$state/answer.$call"
    answerto="$state/answer-to.$call"
fi
status=0
[ -f "$state/exit-status" ] && read -r status < "$state/exit-status"
[ -f "$answerto" ] || exit "$status"
read -r to < "$answerto"
if [ -f "$state/answer-link" ]; then
    /bin/ln -sf "$answer" "$exchange/$to"
else
    /bin/cat "$answer" > "$exchange/$to"
fi
if [ -f "$state/answer-old" ]; then
    /usr/bin/touch -h -d @1000000000 "$exchange/$to"
fi
exit "$status"
