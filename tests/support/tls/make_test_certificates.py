#!/usr/bin/env python3
"""Makes the certificates of the scripted rating service's TLS side, for the tests only.

test-ca.pem        the authority the tests trust (never the system)
service.pem        localhost and 127.0.0.1, by the test authority, valid for a century
expired.pem        the same names, by the test authority, expired long ago
other-host.pem     other-host.example only, by the test authority
untrusted.pem      localhost and 127.0.0.1, by an authority nobody trusts
*-key.pem          each certificate's key (unencrypted: these guard nothing)

Run it again only to replace them all; the tests read the committed files.
"""
import datetime
import ipaddress
import pathlib

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

HERE = pathlib.Path(__file__).resolve().parent
LONG_AGO = datetime.datetime(2000, 1, 1, tzinfo=datetime.timezone.utc)
CENTURY = datetime.datetime(2125, 1, 1, tzinfo=datetime.timezone.utc)


# RSA, which every TLS stack the tests run on takes.
def key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def authority(common):
    k = key()
    cert = (x509.CertificateBuilder().subject_name(name(common)).issuer_name(name(common))
            .public_key(k.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(LONG_AGO).not_valid_after(CENTURY)
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(k.public_key()), critical=False)
            .sign(k, hashes.SHA256()))
    return cert, k


def leaf(ca, ca_key, hosts, addresses, not_after):
    k = key()
    names = [x509.DNSName(h) for h in hosts] + [x509.IPAddress(ipaddress.ip_address(a)) for a in addresses]
    cert = (x509.CertificateBuilder().subject_name(name(hosts[0])).issuer_name(ca.subject)
            .public_key(k.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(LONG_AGO).not_valid_after(not_after)
            .add_extension(x509.SubjectAlternativeName(names), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(True, False, False, False, False, False, False, False, False), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), critical=False)
            .sign(ca_key, hashes.SHA256()))
    return cert, k


def write(stem, cert, k=None):
    (HERE / f"{stem}.pem").write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    if k is not None:
        (HERE / f"{stem}-key.pem").write_bytes(k.private_bytes(
            serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))


def main():
    ca, ca_key = authority("Tavorine test authority")
    stranger, stranger_key = authority("Nobody's authority")
    write("test-ca", ca)
    write("service", *leaf(ca, ca_key, ["localhost"], ["127.0.0.1"], CENTURY))
    write("expired", *leaf(ca, ca_key, ["localhost"], ["127.0.0.1"], datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)))
    write("other-host", *leaf(ca, ca_key, ["other-host.example"], [], CENTURY))
    write("untrusted", *leaf(stranger, stranger_key, ["localhost"], ["127.0.0.1"], CENTURY))


if __name__ == "__main__":
    main()
