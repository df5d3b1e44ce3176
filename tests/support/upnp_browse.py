#!/usr/bin/python3
"""A plain UPnP ContentDirectory client for the tests: browses a media
server over SOAP from object "0" down, fetches every URL the answers name,
and probes /MediaItems/, /Resized/ and /Thumbnails/ by object number.

Usage: upnp_browse.py BASE_URL [PROBE_UP_TO]
Prints one JSON object:
  {"items": [{"id", "parent_titles": [...], "title", "urls": {URL: status}}],
   "containers": [[titles from the top]], "bad_xml": [what failed to parse],
   "probed": {URL: status} (only URLs that answered 200)}
"""
import http.client
import json
import sys
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

DIDL = "{urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/}"
DC = "{http://purl.org/dc/elements/1.1/}"
UPNP = "{urn:schemas-upnp-org:metadata-1-0/upnp/}"
SERVICE = "urn:schemas-upnp-org:service:ContentDirectory:1"


def fetch(url, body=None, headers=None):
    request = urllib.request.Request(url, data=body, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=30) as reply:
            status = reply.status
            return status, reply.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()
    except http.client.IncompleteRead as e:
        # Cut off: what came is what was served.
        return (status if e.partial else 0), e.partial


def control_url(base):
    status, text = fetch(base + "/rootDesc.xml")
    root = ET.fromstring(text)
    for service in root.iter("{urn:schemas-upnp-org:device-1-0}service"):
        kind = service.findtext("{urn:schemas-upnp-org:device-1-0}serviceType")
        if kind == SERVICE:
            path = service.findtext("{urn:schemas-upnp-org:device-1-0}controlURL")
            return base + path
    raise SystemExit("no ContentDirectory in rootDesc.xml")


def browse(control, object_id, bad_xml):
    """The children of object_id as (containers, items) of DIDL elements."""
    children, start = [], 0
    while True:
        envelope = (
            '<?xml version="1.0"?>'
            '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
            '<s:Body><u:Browse xmlns:u="%s">'
            "<ObjectID>%s</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>"
            "<Filter>*</Filter><StartingIndex>%d</StartingIndex>"
            "<RequestedCount>100</RequestedCount><SortCriteria></SortCriteria>"
            "</u:Browse></s:Body></s:Envelope>"
        ) % (SERVICE, object_id.replace("&", "&amp;").replace("<", "&lt;"), start)
        status, text = fetch(
            control, envelope.encode(),
            {"Content-Type": 'text/xml; charset="utf-8"',
             "SOAPAction": '"%s#Browse"' % SERVICE})
        try:
            answer = ET.fromstring(text)
        except ET.ParseError as e:
            bad_xml.append("Browse %s: SOAP answer: %s" % (object_id, e))
            return children
        result = answer.find(".//Result")
        returned = int(answer.findtext(".//NumberReturned") or 0)
        total = int(answer.findtext(".//TotalMatches") or 0)
        try:
            didl = ET.fromstring(result.text or "")
        except ET.ParseError as e:
            bad_xml.append("Browse %s: DIDL-Lite: %s" % (object_id, e))
            return children
        children.extend(list(didl))
        start += returned
        if returned == 0 or start >= total:
            return children


def main():
    base = sys.argv[1].rstrip("/")
    probe_up_to = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    control = control_url(base)
    out = {"items": [], "containers": [], "bad_xml": [], "probed": {}}
    seen = set()
    pending = [("0", [])]
    while pending:
        object_id, titles = pending.pop()
        for child in browse(control, object_id, out["bad_xml"]):
            child_id = child.get("id")
            title = child.findtext(DC + "title")
            if child.tag == DIDL + "container":
                if child_id not in seen:
                    seen.add(child_id)
                    out["containers"].append(titles + [title])
                    pending.append((child_id, titles + [title]))
                continue
            urls = {}
            for res in child.iter(DIDL + "res"):
                urls[res.text] = None
            for art in child.iter(UPNP + "albumArtURI"):
                urls[art.text] = None
            for url in urls:
                urls[url] = fetch(url)[0]
            out["items"].append({"id": child_id, "parent_titles": titles,
                                 "title": title, "urls": urls})
    for number in range(1, probe_up_to + 1):
        for path in ("/MediaItems/%d" % number, "/Resized/%d.jpg" % number,
                     "/Thumbnails/%d.jpg" % number):
            status, body = fetch(base + path)
            if status == 200 and body:
                out["probed"][path] = status
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
