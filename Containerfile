# The headless command line as a container image, for CI systems and load-test clusters:
#
#   podman build -t quillmar-cli -f Containerfile .
#   podman run --rm -v "$PWD:/work" quillmar-cli run /work/my.quillmar.yaml --junit /work/junit.xml
#   podman run --rm -v "$PWD:/work" quillmar-cli load /work/my.quillmar.yaml Suite/Case/Load --json /work/load.json
#
# The same image runs the shares of a load test on Kubernetes: docs/distributed-load.md and
# packaging/kubernetes/. The run stage keeps /bin/sh, which those pods use to pick their share.
#
# Multi-stage: the build stage has the compilers and -dev packages; the run stage only the
# libraries quillmar-cli links, found by dpkg-shlibdeps in the build stage.

FROM debian:12-slim AS build
WORKDIR /src
COPY scripts/setup scripts/setup
RUN apt-get update -qq && scripts/setup && rm -rf /var/lib/apt/lists/*
COPY . .
RUN cmake -S . -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQUILLMAR_BUILD_TESTS=OFF -DQUILLMAR_BUILD_BENCH=OFF \
 && cmake --build /build --target quillmar-cli \
 && install -D -s /build/src/cli/quillmar-cli /out/usr/bin/quillmar-cli \
 && install -D -s /build/src/testing/quillmar-sandbox /out/usr/libexec/quillmar/quillmar-sandbox \
 && mkdir -p debian && touch debian/control \
 && dpkg-shlibdeps -O /out/usr/bin/* /out/usr/libexec/quillmar/* | sed -e 's/^shlibs:Depends=//' -e 's/([^)]*)//g' -e 's/,/ /g' \
      > /out/runtime-packages \
 && cat /out/runtime-packages

FROM debian:12-slim
COPY --from=build /out/runtime-packages /tmp/runtime-packages
RUN apt-get update -qq \
 && apt-get install -y -qq --no-install-recommends $(cat /tmp/runtime-packages) ca-certificates \
 && rm -rf /var/lib/apt/lists/* /tmp/runtime-packages \
 && useradd --create-home --uid 1000 quillmar
COPY --from=build /out/usr/ /usr/
USER quillmar
WORKDIR /work
ENTRYPOINT ["quillmar-cli"]
CMD ["--help"]
