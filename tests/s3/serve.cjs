// Serves an S3-compatible store on loopback for the storage client's tests: a free port, the given folder, the
// given buckets, the built-in key pair S3RVER/S3RVER. Prints the port on one line once it listens; stops when its
// standard input closes, so it never outlives the test that started it.
const S3rver = require('@20minutes/s3rver')

const [directory, ...buckets] = process.argv.slice(2)
const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  silent: true,
  directory,
  vhostBuckets: false,
  configureBuckets: buckets.map((name) => ({ name })),
})
server.run().then(
  (address) => {
    process.stdout.write(`${address.port}\n`)
    process.stdin.on('end', () => process.exit(0))
    process.stdin.resume()
  },
  (error) => {
    process.stderr.write(`${error.message}\n`)
    process.exit(1)
  }
)
