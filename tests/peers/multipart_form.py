"""A multipart/form-data body split into its parts by Python's own MIME parser,
so the peers never read our bytes with code of ours."""

import base64
import email.parser
import email.policy


def parse_multipart(content_type, body):
    raw = b"Content-Type: " + content_type.encode("latin-1") + b"\r\nMIME-Version: 1.0\r\n\r\n" + body
    message = email.parser.BytesParser(policy=email.policy.compat32).parsebytes(raw)
    parts = []
    if not message.is_multipart():
        return parts
    for part in message.get_payload():
        parts.append({
            "disposition": part.get("Content-Disposition", ""),
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_param("filename", header="content-disposition"),
            "content_type": part.get("Content-Type"),
            "body_b64": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii"),
        })
    return parts
