#!/bin/sh
# Runs inside the booted test container (copied to /usr/local/lib/zavi-test/):
# the installed-system test's steps that must be timed or polled there.
#   in_container.sh set JSON           save the folder list over HTTP (the token
#                                     from /var/lib/zavi/webapi.token)
#   in_container.sh indexed            the paths in MiniDLNA's database, sorted
#   in_container.sh wait EXPECTED_FILE [SECONDS]
#                                     wait until the database holds exactly
#                                     EXPECTED_FILE's paths (default 30 s)
#   in_container.sh set-and-wait JSON EXPECTED_FILE [SECONDS]
#                                     save, then wait; prints the milliseconds
#                                     from the set's reply to that
#   in_container.sh folders           the titles of the folders that a UPnP
#                                     client browsing MiniDLNA finds under
#                                     "Browse Folders" (object 64), sorted
#   in_container.sh set-and-browse JSON GONE SEEN [SECONDS]
#                                     save, then browse until the folder GONE
#                                     is no more and SEEN is there; prints the
#                                     milliseconds from the set's reply to that
set -eu
url=http://127.0.0.1:5080/webapi
db=/var/cache/minidlna/files.db

set_list() {
	token=$(cat /var/lib/zavi/webapi.token)
	reply=$(curl -sS --max-time 20 -H "Authorization: Bearer $token" \
		-H 'Content-Type: application/json' \
		-d "{\"api\":\"ZAVI.Core.MediaIndexing.IndexFolder\",\"version\":1,\"method\":\"set\",\"params\":{\"folders\":$1}}" \
		"$url")
	case "$reply" in
		*'"ok":true'*) ;;
		*) echo "set replied: $reply" >&2; exit 1 ;;
	esac
}

# Read-only, and only once MiniDLNA made the file: a database that sqlite3
# would make empty in its place, owned by root, MiniDLNA could not write.
indexed() {
	[ -f "$db" ] || return 0
	sqlite3 -readonly "$db" \
		"SELECT PATH FROM DETAILS WHERE MIME IS NOT NULL ORDER BY PATH" 2>/dev/null
}

# A UPnP client's Browse of MiniDLNA's ContentDirectory (SOAP over HTTP):
# the titles of object 64's children, from the escaped DIDL-Lite it answers.
folders() {
	curl -s --max-time 2 -H 'Content-Type: text/xml; charset="utf-8"' \
		-H 'SOAPACTION: "urn:schemas-upnp-org:service:ContentDirectory:1#Browse"' \
		-d '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1"><ObjectID>64</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex><RequestedCount>1000</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>' \
		http://127.0.0.1:8200/ctl/ContentDir 2>/dev/null |
		grep -o 'dc:title&gt;[^&]*&lt;' | sed 's/^dc:title&gt;//; s/&lt;$//' | grep . | sort
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits until the database holds exactly the paths of file $1, for at most
# $2 seconds from $3 (milliseconds); prints the milliseconds it took.
wait_indexed() {
	while :; do
		if [ "$(indexed || true)" = "$(cat "$1")" ]; then
			echo $(($(now_ms) - $3))
			return 0
		fi
		if [ $(($(now_ms) - $3)) -gt $(($2 * 1000)) ]; then
			echo "MiniDLNA's database did not become the expected one within $2 s; it holds:" >&2
			indexed >&2 || true
			return 1
		fi
		sleep 0.02
	done
}

case "$1" in
	set) set_list "$2" ;;
	indexed) indexed ;;
	wait) wait_indexed "$2" "${3:-30}" "$(now_ms)" >/dev/null ;;
	set-and-wait)
		set_list "$2"
		wait_indexed "$3" "${4:-30}" "$(now_ms)" ;;
	folders) folders ;;
	set-and-browse)
		set_list "$2"
		start=$(now_ms)
		limit=${5:-30}
		while :; do
			seen=$(folders || true)
			if ! printf '%s\n' "$seen" | grep -qx "$3" &&
				printf '%s\n' "$seen" | grep -qx "$4"; then
				echo $(($(now_ms) - start))
				exit 0
			fi
			if [ $(($(now_ms) - start)) -gt $((limit * 1000)) ]; then
				echo "a UPnP client did not see $3 go and $4 come within $limit s; it sees: $seen" >&2
				exit 1
			fi
			sleep 0.02
		done ;;
	*) echo "unknown step $1" >&2; exit 2 ;;
esac
