#!/usr/bin/env python3
"""Sends one document to DOCe/AutorizarXml of the current gRPC API and prints the answer.

A minimal client for trying the server: each option is the request field of the
same name (tovra/grpc/request/doce/autorizar_xml.proto). It needs Debian's
python3-grpcio and the message classes that protoc makes from the .proto files:

    mkdir -p build/py
    protoc -I src/lib/grpc --python_out=build/py $(find src/lib/grpc/tovra/grpc -name '*.proto')

--numero N renumbers the document before it is sent (nNF, cDV and the key in
infNFe's Id), so that the example documents can be sent more than once.
"""
import argparse
import os
import re
import sys
from pathlib import Path

import grpc

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "build" / "py"))
try:
    from tovra.grpc.data import situacao_documento_pb2
    from tovra.grpc.request.doce import autorizar_xml_pb2 as pedido
    from tovra.grpc.response.doce import autorizar_xml_pb2 as resposta
except ImportError:
    sys.exit("autorizar.py: no message classes in build/py; make them with protoc (see the top of this file)")


def digito(chave43):
    """The access key's check digit: modulus 11, weights 2 to 9 from the right."""
    soma = sum(int(c) * (2 + i % 8) for i, c in enumerate(reversed(chave43)))
    resto = soma % 11
    return 0 if resto < 2 else 11 - resto


def renumerar(xml, numero):
    chave = re.search(rb'Id="NFe(\d{44})"', xml).group(1).decode()
    nova = chave[:25] + f"{numero:09d}" + chave[34:43]
    nova += str(digito(nova))
    xml = xml.replace(chave.encode(), nova.encode())
    xml = re.sub(rb"<nNF>\d+</nNF>", f"<nNF>{numero}</nNF>".encode(), xml)
    return re.sub(rb"<cDV>\d</cDV>", f"<cDV>{nova[-1]}</cDV>".encode(), xml)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cnpj", required=True)
    p.add_argument("--xml", required=True, help="file of the document (NFe, unsigned: the server signs it)")
    p.add_argument("--chave", help="the 44-digit access key (default: the one in infNFe's Id)")
    p.add_argument("--versao-qrcode", type=int, default=0, help="1, 2 or 3; 0 (unset) is refused, NF-e included")
    p.add_argument("--token-id", help="NFC-e: the CSC's id token")
    p.add_argument("--token-csc", help="NFC-e: the CSC")
    p.add_argument("--numero", type=int, help="renumber the document first")
    p.add_argument("--porta", type=int, default=int(os.environ.get("TOVRA_GRPC_PORT", "50335")))
    a = p.parse_args()

    xml = Path(a.xml).read_bytes()
    if a.numero is not None:
        xml = renumerar(xml, a.numero)
    chave = a.chave or re.search(rb'Id="NFe(\d{44})"', xml).group(1).decode()
    r = pedido.AutorizarXml(cnpj=a.cnpj, chave=chave, xml=xml, versao_qrcode=a.versao_qrcode)
    if a.token_id is not None:
        r.token_id.value = a.token_id
    if a.token_csc is not None:
        r.token_csc.value = a.token_csc

    canal = grpc.insecure_channel(f"127.0.0.1:{a.porta}")
    autorizar_xml = canal.unary_unary(
        "/tovra.grpc.service.DOCe/AutorizarXml",
        request_serializer=pedido.AutorizarXml.SerializeToString,
        response_deserializer=resposta.AutorizarXml.FromString,
    )
    print("chave", chave)
    try:
        s = autorizar_xml(r, timeout=60)
    except grpc.RpcError as e:
        # A refused field, a rejection and every other failure: a status and its text, no answer.
        print(e.code().name, e.details())
        return 1
    print("situacao", situacao_documento_pb2.SituacaoDocumento.Name(s.situacao))
    print("codigo_resposta", s.codigo_resposta, s.motivo_receita)
    print("protocolo", s.protocolo, s.data_autorizacao, s.hora_autorizacao)
    if s.HasField("mensagem"):
        print("mensagem", s.codigo_mensagem.value, s.mensagem.value)
    return 0


if __name__ == "__main__":
    sys.exit(main())
